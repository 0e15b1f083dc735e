#pragma once

#include "core/navigation/page_context.h"

#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>

namespace kestrine {

class BottomNavigationBar;
class IconSidebar;
class NavigationShell;

// The frame around the tab shell: a bottom tab bar on narrow windows, a 64-pixel icon sidebar on
// wider ones, and the quick-capture bubble over the notes tab on narrow windows. Choosing the tab
// that is shown starts its branch again from its first page and raises the branch's counter of
// doubleTapTabSignalProvider.
class AppShell final : public QWidget {
    Q_OBJECT
public:
    enum class Layout { Phone, Sidebar };
    using BubbleBuilder = std::function<QWidget*(const PageContext&)>;

    AppShell(NavigationShell* shell, const PageContext& context, BubbleBuilder bubbleBuilder = {},
        QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AppShell)

    // Phone below the tablet width, else the sidebar (tablet and desktop share it).
    static Layout layoutFor(const QSizeF& size);

    Layout currentLayout() const { return _layout; }
    NavigationShell* navigationShell() const { return _shell; }
    BottomNavigationBar* bottomBar() const { return _bottomBar; }
    IconSidebar* sidebar() const { return _sidebar; }
    QWidget* shootBubble() const { return _bubble; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void goBranch(int index);
    void applyLayout();
    void followBranch(int index);
    void placeBubble();
    void updateOverlayInset();

    PageContext _context;
    NavigationShell* _shell;
    QWidget* _content;
    BottomNavigationBar* _bottomBar;
    IconSidebar* _sidebar;
    QPointer<QWidget> _bubble;
    bool _bubblePlaced = false;
    QPoint _bubbleAnchor;
    Layout _layout = Layout::Sidebar;
};

} // namespace kestrine
