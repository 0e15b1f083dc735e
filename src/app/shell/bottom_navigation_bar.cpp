/*
 * Draws a row of tabs with one marked as selected, and reports taps without acting on them. Each
 * item is a checkable button that paints its pill, icon and label from its checked state. The bar
 * keeps the items in the order of the given list, so an item's position is also the index it
 * reports. A click emits destinationSelected, and the bar moves the mark only when setCurrentIndex
 * is called.
 */
#include "app/shell/bottom_navigation_bar.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_radii.h"
#include "core/design_system/tokens/app_typography.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace kestrine {

namespace {
constexpr int kIndicatorTop = 12;
constexpr int kLabelGap = 4;
} // namespace

BottomNavigationItem::BottomNavigationItem(const NavItem& item, QWidget* parent)
    : QAbstractButton(parent)
    , _item(item)
{
    setCheckable(true);
    // Qt refuses to uncheck the checked button of an auto-exclusive group, which would keep the
    // bar from undoing a click or clearing every mark.
    setAutoExclusive(false);
    setCursor(Qt::PointingHandCursor);
    setText(item.label);
    setAccessibleName(item.label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize BottomNavigationItem::sizeHint() const
{
    return { AppDimensions::kNavigationIndicatorWidth + 16, AppDimensions::kBottomBarHeight };
}

void BottomNavigationItem::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = ColorScheme::light();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF pill((width() - AppDimensions::kNavigationIndicatorWidth) / 2.0, kIndicatorTop,
        AppDimensions::kNavigationIndicatorWidth, AppDimensions::kNavigationIndicatorHeight);
    if (isChecked()) {
        QPainterPath path;
        path.addRoundedRect(pill, AppRadii::kNavigationIndicator, AppRadii::kNavigationIndicator);
        painter.fillPath(path, AppColors::color(AppColors::kNavigationIndicator));
    }

    const MaterialIcon glyph = isChecked() ? _item.selectedIcon : _item.icon;
    const QColor iconColor = AppColors::color(isChecked() ? AppColors::kBrand : scheme.onSurfaceVariant);
    painter.setPen(iconColor);
    painter.setFont(MaterialIcons::font(glyph.style, AppDimensions::kIcon));
    painter.drawText(pill, Qt::AlignCenter, QString(QChar(glyph.codePoint)));

    painter.setFont(AppTypography::font(AppTypography::Role::LabelMedium));
    painter.setPen(AppColors::color(isChecked() ? scheme.onSurface : scheme.onSurfaceVariant));
    // The pill is a QRectF, so bottom() is exactly its top plus its height; the label starts 4
    // pixels below that.
    const QRectF label(
        0, pill.bottom() + kLabelGap, width(), AppTypography::pixelSize(AppTypography::Role::LabelMedium) + 6);
    painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop, _item.label);
}

BottomNavigationBar::BottomNavigationBar(const std::vector<NavItem>& items, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("bottomNavigationBar"));
    setFixedHeight(AppDimensions::kBottomBarHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 0, 8, 0);
    layout->setSpacing(8);
    for (size_t i = 0; i < items.size(); ++i) {
        auto* button = new BottomNavigationItem(items[i], this);
        button->setObjectName(QStringLiteral("bottomNavigationItem%1").arg(i));
        // Qt has toggled the button before clicked arrives, so the handler first undoes that. With
        // index 0 current, a tap on item 2 checks it, the handler unchecks it, then 2 is emitted.
        connect(button, &QAbstractButton::clicked, this, [this, i]() {
            // The bar shows what the shell says; a tap only asks for the branch.
            _items[i]->setChecked(int(i) == _currentIndex);
            Q_EMIT destinationSelected(int(i));
        });
        layout->addWidget(button);
        _items.push_back(button);
    }
}

// An index that matches no item, such as the initial -1, leaves every item unchecked. This emits
// no destinationSelected, so a handler of that signal can call it without a loop.
void BottomNavigationBar::setCurrentIndex(int index)
{
    _currentIndex = index;
    for (size_t i = 0; i < _items.size(); ++i) {
        _items[i]->setChecked(int(i) == index);
    }
}

void BottomNavigationBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::color(ColorScheme::light().surfaceContainer));
}

} // namespace kestrine
