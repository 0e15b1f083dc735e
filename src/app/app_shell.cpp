/*
 * Frames the tab content with a sidebar on wide windows and a bottom bar at phone sizes, and keeps
 * both bars on the shown branch. A choice in either bar goes to goBranch, which asks the leave
 * guards and then the NavigationShell; the new index comes back through followBranch. applyLayout
 * works out the layout, the capture bubble and the overlay inset together, and runs again on each
 * branch change, resize and show.
 */
#include "app/app_shell.h"

#include "app/routing/navigation_shell.h"
#include "app/shell/bottom_navigation_bar.h"
#include "app/shell/icon_sidebar.h"
#include "core/design_system/tokens/app_breakpoints.h"
#include "core/design_system/tokens/app_radii.h"
#include "core/navigation/leave_guards.h"
#include "core/navigation/navigation_providers.h"
#include "core/providers/provider_container.h"
#include "shared/widgets/overlay_host.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kestrine {

AppShell::AppShell(NavigationShell* shell, const PageContext& context, BubbleBuilder bubbleBuilder, QWidget* parent)
    : QWidget(parent)
    , _context(context)
    , _shell(shell)
    , _bubbleBuilder(std::move(bubbleBuilder))
{
    setObjectName(QStringLiteral("appShell"));
    const auto& items = shellNavItems();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    _sidebar = new IconSidebar(items, this);
    row->addWidget(_sidebar);

    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _content = new QWidget(this);
    _content->setObjectName(QStringLiteral("shellContent"));
    auto* contentLayout = new QVBoxLayout(_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(_shell);
    column->addWidget(_content, 1);
    _bottomBar = new BottomNavigationBar(items, this);
    column->addWidget(_bottomBar);
    row->addLayout(column, 1);

    connect(_sidebar, &IconSidebar::destinationSelected, this, &AppShell::goBranch);
    connect(_bottomBar, &BottomNavigationBar::destinationSelected, this, &AppShell::goBranch);
    connect(_shell, &NavigationShell::currentIndexChanged, this, &AppShell::followBranch);
    // currentIndexChanged tells only of later changes, so the first index is set by hand.
    followBranch(_shell->currentIndex());
    applyLayout();
}

AppShell::Layout AppShell::layoutFor(const QSizeF& size)
{
    return AppBreakpoints::isPhone(size) ? Layout::Phone : Layout::Sidebar;
}

void AppShell::goBranch(int index)
{
    // Leaving the shown page this way asks it first, like a back action.
    if (_context.navigator && !LeaveGuards::of(*_context.navigator).leaveAllowed()) {
        // The bars may already have marked the chosen tab; this puts them back on the shown one.
        followBranch(_shell->currentIndex());
        return;
    }
    // Read before goBranch can change the index. Choosing the shown tab again returns it to its
    // first location and bumps its signal.
    const bool same = index == _shell->currentIndex();
    _shell->goBranch(index, same);
    if (same && _context.container) {
        _context.container->notifier(doubleTapTabSignalProvider(index)).bump();
    }
}

void AppShell::followBranch(int index)
{
    _sidebar->setCurrentIndex(index);
    _bottomBar->setCurrentIndex(index);
    applyLayout();
}

void AppShell::applyLayout()
{
    _layout = layoutFor(QSizeF(size()));
    const bool phone = _layout == Layout::Phone;
    _sidebar->setVisible(!phone);
    _bottomBar->setVisible(phone);
    updateBubble(phone && _shell->currentIndex() == 0);
    updateOverlayInset();
}

void AppShell::updateBubble(bool shown)
{
    if (!shown) {
        if (_bubble) {
            // Dropped with the tab: the next visit starts with a new one at its default place.
            _bubble->hide();
            _bubble->deleteLater();
            _bubble = nullptr;
        }
        return;
    }
    if (!_bubble && _bubbleBuilder) {
        _bubble = _bubbleBuilder(_context);
        if (_bubble) {
            _bubble->setParent(_content);
        }
    }
    // setParent hides a widget, so show() is needed even for a new bubble; raise() puts it above
    // the shell, which has the same parent.
    if (_bubble) {
        _bubble->show();
        _bubble->raise();
    }
}

void AppShell::updateOverlayInset()
{
    OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this);
    if (!host) {
        return;
    }
    const bool phone = _layout == Layout::Phone;
    // A hidden shell or the sidebar layout gives the bar's space back. The constructor's run still
    // counts as hidden, so showEvent repeats it to set the real inset.
    host->setBottomInset(isVisible() && phone ? AppDimensions::kBottomBarHeight : 0);
}

void AppShell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyLayout();
}

void AppShell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    applyLayout();
}

void AppShell::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateOverlayInset();
}

} // namespace kestrine
