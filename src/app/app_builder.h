#pragma once

class QWidget;

namespace kestrine {

class ProviderContainer;

// The application's builder hook: it receives the router's whole output (every page, dialog, sheet
// and snack bar) and returns what the root view shows. Whatever stands around all of it, above the
// dialogs too, is added here.
QWidget* buildApplicationFrame(ProviderContainer& container, QWidget* routerOutput);

} // namespace kestrine
