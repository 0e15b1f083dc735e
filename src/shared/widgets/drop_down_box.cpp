#include "shared/widgets/drop_down_box.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_radii.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyledItemDelegate>

namespace kestrine {

namespace {

constexpr char16_t kDropDownArrow = 0xe5c5;
constexpr int kDropDownArrowSize = 24;

} // namespace

DropDownBox::DropDownBox(QWidget* parent)
    : QComboBox(parent)
{
    const ColorScheme& scheme = ColorScheme::light();
    setCursor(Qt::PointingHandCursor);
    // "combobox-popup: 0" opens the list under the box (over it only when the screen has no room
    // below), as tall as its entries: the style's own popup lays the list over the box around the
    // current entry and cut the last entry of a short list off behind a scroll arrow. The list looks
    // like the interface's menus (a white surface in a one-pixel outline, a tint under the entry).
    setStyleSheet(
        QStringLiteral("QComboBox { background: %1; color: %2; border: none; border-radius: %3px;"
                       " padding: 8px 40px 8px 12px; combobox-popup: 0; }"
                       "QComboBox:focus { border: 2px solid %4; padding: 6px 38px 6px 10px; }"
                       "QComboBox::drop-down { border: none; width: 36px; }"
                       "QComboBox::down-arrow { image: none; }"
                       "QComboBox QAbstractItemView { background: %5; color: %2; border: 1px solid %6;"
                       " padding: 4px 0px; outline: none; }"
                       "QComboBox QAbstractItemView::item { padding: 6px 12px; border: none; background: transparent; }"
                       "QComboBox QAbstractItemView::item:selected { background: %7; color: %2; }")
            .arg(AppColors::color(AppColors::kInputFill).name(), AppColors::color(scheme.onSurface).name())
            .arg(AppRadii::kInput)
            .arg(AppColors::color(scheme.primary).name(), AppColors::css(scheme.surface),
                AppColors::css(scheme.outlineVariant), AppColors::css(AppColors::withOpacity(scheme.onSurface, 0.08))));
    // The entries are drawn as list items, with the padding above: the box picks a menu's delegate
    // while the style still asks for the menu-like list, and does not always trade it back once the
    // style sheet above says otherwise (the entries then lose their padding and grow as wide as menu
    // entries).
    setItemDelegate(new QStyledItemDelegate(view()));
}

void DropDownBox::paintEvent(QPaintEvent* event)
{
    QComboBox::paintEvent(event);
    const ColorScheme& scheme = ColorScheme::light();
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QColor arrowColor = AppColors::color(scheme.onSurfaceVariant);
    if (!isEnabled()) {
        arrowColor.setAlphaF(0.38f);
    }
    painter.setPen(arrowColor);
    painter.setFont(MaterialIcons::font(IconStyle::Filled, kDropDownArrowSize));
    const QRect arrow(
        width() - kDropDownArrowSize - 10, (height() - kDropDownArrowSize) / 2, kDropDownArrowSize, kDropDownArrowSize);
    painter.drawText(arrow, Qt::AlignCenter, QString(QChar(kDropDownArrow)));
}

} // namespace kestrine
