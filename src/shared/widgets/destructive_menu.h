#pragma once

#include "core/design_system/widgets/app_menu.h"

class QAction;

namespace kestrine {

// A menu whose destructive entries draw their text in the error colour, under the pointer too. Style
// sheets cannot do this for one entry (Qt applies no item pseudo-state such as ":last" to menu
// items), so the colour is set on the entry's style option.
class DestructiveMenu final : public AppMenu {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DestructiveMenu)

public:
    using AppMenu::AppMenu;

    static void markDestructive(QAction* action, bool destructive = true);
    static bool isDestructive(const QAction* action);

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

} // namespace kestrine
