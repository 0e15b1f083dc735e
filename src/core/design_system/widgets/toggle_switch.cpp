/*
 * Paints a switch of fixed size over QAbstractButton, which keeps the checked state and handles
 * clicks and keys. Each paint reads that state afresh and picks the colours, the thumb's size and
 * its place from it; nothing is animated.
 */
#include "core/design_system/widgets/toggle_switch.h"

#include "core/design_system/tokens/app_colors.h"

#include <QPainter>

namespace kestrine {

namespace {
constexpr int kSwitchWidth = 52;
constexpr int kSwitchHeight = 32;
} // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent)
    : QAbstractButton(parent)
    , _active(AppColors::color(ColorScheme::light().primary))
    , _inactive(AppColors::color(ColorScheme::light().surfaceContainerHighest))
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kSwitchWidth, kSwitchHeight);
    setFocusPolicy(Qt::StrongFocus);
}

void ToggleSwitch::setActiveColor(QColor color)
{
    _active = color;
    update();
}

void ToggleSwitch::setInactiveColor(QColor color)
{
    _inactive = color;
    update();
}

QSize ToggleSwitch::sizeHint() const
{
    return { kSwitchWidth, kSwitchHeight };
}

bool ToggleSwitch::hitButton(const QPoint& pos) const
{
    return rect().contains(pos);
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& scheme = ColorScheme::light();
    // The inset leaves room for the two-pixel outline of the off state, half of which falls
    // outside the track's edge.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    const bool on = isChecked();
    painter.setPen(on ? Qt::NoPen : QPen(AppColors::color(scheme.outline), 2));
    painter.setBrush(on ? _active : _inactive);
    painter.drawRoundedRect(track, radius, radius);
    const double thumb = on ? 24 : 16;
    // The thumb is centred on the track's rounded end. With the track from 1 to 51 and a radius of
    // 15, the centre is at 36 when on and 16 when off.
    const double centreX = on ? track.right() - radius : track.left() + radius;
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? AppColors::color(scheme.onPrimary) : AppColors::color(scheme.outline));
    painter.drawEllipse(QPointF(centreX, track.center().y()), thumb / 2, thumb / 2);
    // A translucent white veil drawn last dims track and thumb together, so a disabled switch
    // still shows its state.
    if (!isEnabled()) {
        painter.setBrush(QColor(255, 255, 255, 110));
        painter.drawRoundedRect(track, radius, radius);
    }
}

} // namespace kestrine
