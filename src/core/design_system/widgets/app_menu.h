#pragma once

#include <QMenu>

namespace kestrine {

// The pop-up menu of the interface: a white surface with 8-pixel corners inside a one-pixel outline,
// its entries with a rounded tint under the pointer; a submenu looks the same. The corners are cut
// by a mask rather than left clear on a translucent window, which an X11 desktop without a
// compositor would show black; the shadow is the window system's, where it draws one for menus.
class AppMenu : public QMenu {
    Q_OBJECT
public:
    static constexpr int kRadius = 8;

    explicit AppMenu(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AppMenu)

    // A submenu of the same look, added as an entry with `icon` and `title`.
    AppMenu* addAppMenu(const QIcon& icon, const QString& title);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // An entry under the pointer keeps its own text colour on the tint.
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

} // namespace kestrine
