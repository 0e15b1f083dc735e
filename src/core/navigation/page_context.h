#pragma once

class QWidget;

namespace kestrine {

class Navigator;
class OverlayHost;
class ProviderContainer;

// What a page needs of the application: the provider container, the navigator and the overlay host
// for its dialogs, sheets and snack bars. Handed to every page builder; a widget deeper inside a
// page finds it with PageContext::of().
struct PageContext {
    ProviderContainer* container = nullptr;
    Navigator* navigator = nullptr;
    OverlayHost* overlays = nullptr;

    bool isValid() const { return container && navigator; }

    // The context of the application that shows `widget`; invalid when there is none.
    static PageContext of(const QWidget* widget);
};

} // namespace kestrine
