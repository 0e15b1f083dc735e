#pragma once

#include "core/providers/providers.h"

#include <functional>

class QWidget;

namespace kestrine {

class WebPageView;

// Makes an embedded browser view for a learner (their `Learner::ownerId`); null when no browser
// engine can be loaded. The cookies, cache and history a learner's views gather in the run are kept
// for that learner alone: another learner's views never send or show them.
using WebPageViewFactory = std::function<WebPageView*(QWidget* parent, qint64 learner)>;

// The browser engine is a library of its own (libkestrine_webview.so beside libapp.so), loaded the
// first time a view is made, so start-up never pays for it.
WebPageView* createEngineWebPageView(QWidget* parent, qint64 learner);

// Tests replace the factory with one making a fake view.
inline const Provider<WebPageViewFactory> webPageViewFactoryProvider(
    [](Ref&) -> WebPageViewFactory { return createEngineWebPageView; });

} // namespace kestrine
