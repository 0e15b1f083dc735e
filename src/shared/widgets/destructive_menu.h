#pragma once

#include <QMenu>

class QAction;

namespace kestrine {

// A menu whose destructive entries draw their text in the error colour. Style sheets cannot do this
// for one entry (Qt applies no item pseudo-state such as ":last" to menu items), so the colour is set
// on the entry's style option.
class DestructiveMenu final : public QMenu {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DestructiveMenu)

public:
    using QMenu::QMenu;

    static void markDestructive(QAction* action, bool destructive = true);
    static bool isDestructive(const QAction* action);

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

} // namespace kestrine
