#pragma once

class QWidget;

namespace kestrine {

class OfflineBanner;
class ProviderContainer;

// The application's builder hook: it receives the router's whole output (every page, dialog, sheet
// and snack bar) and returns what the root view shows. Whatever stands around all of it, above the
// dialogs too, is added here: the offline banner, which starts watching the network when the root
// view says so.
OfflineBanner* buildApplicationFrame(ProviderContainer& container, QWidget* routerOutput);

} // namespace kestrine
