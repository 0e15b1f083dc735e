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
// wider ones, and the quick-capture bubble over the notes tab on narrow windows. The bubble exists
// only while it is shown: each return to the notes tab in that layout builds a new one, which
// places itself. Choosing the tab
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
    // The bubble while it is shown, else null.
    QWidget* shootBubble() const { return _bubble; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void goBranch(int index);
    void applyLayout();
    void followBranch(int index);
    void updateBubble(bool shown);
    void updateOverlayInset();

    PageContext _context;
    NavigationShell* _shell;
    QWidget* _content;
    BottomNavigationBar* _bottomBar;
    IconSidebar* _sidebar;
    BubbleBuilder _bubbleBuilder;
    QPointer<QWidget> _bubble;
    Layout _layout = Layout::Sidebar;
};

} // namespace kestrine
