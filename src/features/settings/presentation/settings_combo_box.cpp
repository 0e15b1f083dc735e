/*
 * Applies the shared field style and draws the arrow as a font glyph over the finished combo box.
 * The base class has to paint first, or its background would cover the arrow.
 */
#include "features/settings/presentation/settings_combo_box.h"

#include "core/design_system/icons/material_icons.h"
#include "features/settings/presentation/settings_style.h"

#include <QPainter>

namespace kestrine {

namespace {
constexpr int kComboArrowSize = 24;
} // namespace

SettingsComboBox::SettingsComboBox(const QString& objectName, QWidget* parent)
    : QComboBox(parent)
{
    setObjectName(objectName);
    setStyleSheet(settings_style::fieldStyleSheet());
    setCursor(Qt::PointingHandCursor);
}

void SettingsComboBox::paintEvent(QPaintEvent* event)
{
    QComboBox::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(
        isEnabled() ? settings_style::muted() : settings_style::tinted(ColorScheme::light().onSurface, 0.38));
    painter.setFont(MaterialIcons::font(IconStyle::Filled, kComboArrowSize));
    // Centred vertically and 8 pixels from the right edge: a box of 200 by 40 puts the arrow at x
    // 168, y 8.
    const QRect arrow(
        width() - kComboArrowSize - 8, (height() - kComboArrowSize) / 2, kComboArrowSize, kComboArrowSize);
    painter.drawText(arrow, Qt::AlignCenter, QString(QChar(icons::kArrowDropDown)));
}

} // namespace kestrine
