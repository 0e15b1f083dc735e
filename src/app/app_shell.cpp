#include "app/app_shell.h"

#include "core/navigation/navigation_providers.h"
#include "app/routing/navigation_shell.h"
#include "app/shell/bottom_navigation_bar.h"
#include "app/shell/icon_sidebar.h"
#include "core/design_system/tokens/app_breakpoints.h"
#include "core/design_system/tokens/app_radii.h"
#include "core/providers/provider_container.h"
#include "shared/widgets/overlay_host.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace kestrine {

namespace {
constexpr int kBubbleMargin = 16;
} // namespace

AppShell::AppShell(NavigationShell* shell, const PageContext& context, BubbleBuilder bubbleBuilder, QWidget* parent)
    : QWidget(parent)
    , _context(context)
    , _shell(shell)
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
    _content->installEventFilter(this);
    column->addWidget(_content, 1);
    _bottomBar = new BottomNavigationBar(items, this);
    column->addWidget(_bottomBar);
    row->addLayout(column, 1);

    if (bubbleBuilder) {
        _bubble = bubbleBuilder(_context);
        if (_bubble) {
            _bubble->setParent(_content);
            _bubble->hide();
        }
    }

    connect(_sidebar, &IconSidebar::destinationSelected, this, &AppShell::goBranch);
    connect(_bottomBar, &BottomNavigationBar::destinationSelected, this, &AppShell::goBranch);
    connect(_shell, &NavigationShell::currentIndexChanged, this, &AppShell::followBranch);
    followBranch(_shell->currentIndex());
    applyLayout();
}

AppShell::Layout AppShell::layoutFor(const QSizeF& size)
{
    return AppBreakpoints::isPhone(size) ? Layout::Phone : Layout::Sidebar;
}

void AppShell::goBranch(int index)
{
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
    if (_bubble) {
        const bool showBubble = phone && _shell->currentIndex() == 0;
        if (showBubble) {
            placeBubble();
            _bubble->show();
            _bubble->raise();
        } else {
            _bubble->hide();
        }
    }
    updateOverlayInset();
}

void AppShell::placeBubble()
{
    if (!_bubble) {
        return;
    }
    if (_bubble->size().isEmpty()) {
        _bubble->resize(_bubble->sizeHint());
    }
    if (!_bubblePlaced || _bubble->pos() == _bubbleAnchor) {
        // Until the bubble is dragged it stays in the bottom-right corner.
        _bubbleAnchor = QPoint(_content->width() - _bubble->width() - kBubbleMargin,
            _content->height() - _bubble->height() - kBubbleMargin);
        _bubble->move(_bubbleAnchor);
        _bubblePlaced = true;
        return;
    }
    // The bubble moved itself; only keep it inside the content when the window shrinks.
    const int x = qBound(0, _bubble->x(), qMax(0, _content->width() - _bubble->width()));
    const int y = qBound(0, _bubble->y(), qMax(0, _content->height() - _bubble->height()));
    _bubble->move(x, y);
}

void AppShell::updateOverlayInset()
{
    OverlayHost* host = _context.overlays ? _context.overlays : OverlayHost::of(this);
    if (!host) {
        return;
    }
    const bool phone = _layout == Layout::Phone;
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

bool AppShell::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _content && event->type() == QEvent::Resize && _bubble) {
        placeBubble();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kestrine
