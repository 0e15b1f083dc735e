/*
 * Draws the card by hand: a rounded shape filled with the stored ground colour, then outlined.
 */
#include "core/design_system/widgets/app_card.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_radii.h"

#include <QPainter>
#include <QPainterPath>

namespace kestrine {

AppCard::AppCard(QWidget* parent)
    : QFrame(parent)
    , _background(AppColors::color(AppColors::kCardBackground))
{
    // paintEvent() doesn't call QFrame's own painting, so the outline drawn there is the card's
    // border.
    setFrameShape(QFrame::NoFrame);
    setAttribute(Qt::WA_StyledBackground, false);
}

void AppCard::setBackground(const QColor& color)
{
    _background = color.isValid() ? color : AppColors::color(AppColors::kCardBackground);
    update();
}

void AppCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The border lies inside the edge: a half-pixel inset keeps the one-pixel line within the card.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(area, AppRadii::kCard, AppRadii::kCard);
    painter.fillPath(path, _background);
    // Stroked after the fill, along the same path, so the line stays whole: at the left edge its
    // centre is 0.5, and it covers 0 to 1.
    painter.setPen(QPen(AppColors::color(AppColors::kCardBorder), 1));
    painter.drawPath(path);
}

} // namespace kestrine
