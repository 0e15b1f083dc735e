/*
 * Paints a fixed-size pill in the outline-variant colour, with no state or input handling of its
 * own.
 */
#include "features/reader/presentation/reader_grip_bar.h"

#include "core/design_system/tokens/app_colors.h"
#include "features/reader/presentation/reader_style.h"

#include <QPainter>

namespace kestrine {

ReaderGripBar::ReaderGripBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("gripBar"));
    setFixedSize(ReaderStyle::kGripBarWidth, ReaderStyle::kGripBarHeight);
}

void ReaderGripBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AppColors::color(ColorScheme::light().outlineVariant));
    // Half the height rounds the ends into semicircles; dividing by 2.0 keeps the half pixel, so a
    // height of 5 gives 2.5.
    const qreal radius = height() / 2.0;
    painter.drawRoundedRect(rect(), radius, radius);
}

} // namespace kestrine
