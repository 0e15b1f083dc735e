#pragma once

#include "core/providers/providers.h"

#include <functional>

class QWidget;

namespace kestrine {

class WebPageView;

// Makes an embedded browser view; null when no browser engine can be loaded.
using WebPageViewFactory = std::function<WebPageView*(QWidget* parent)>;

// The browser engine is a library of its own (libkestrine_webview.so beside libapp.so), loaded the
// first time a view is made, so start-up never pays for it.
WebPageView* createEngineWebPageView(QWidget* parent);

// Tests replace the factory with one making a fake view.
inline const Provider<WebPageViewFactory> webPageViewFactoryProvider(
    [](Ref&) -> WebPageViewFactory { return createEngineWebPageView; });

} // namespace kestrine
