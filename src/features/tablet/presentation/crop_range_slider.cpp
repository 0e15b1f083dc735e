/*
 * Draws a track with two handles and turns mouse input into requested ranges. A press picks the
 * nearer handle, and moves emit rangeRequested with that end changed, until the release. The
 * stored range changes only in setRange(), so the drawing follows what the owner accepts rather
 * than the mouse.
 */
#include "features/tablet/presentation/crop_range_slider.h"

#include "core/design_system/tokens/app_colors.h"
#include "features/tablet/presentation/tablet_style.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestrine {

namespace {

// Larger than the handle radius, so a handle at 0 or 1 is drawn whole: its centre is 24 from the
// edge and its rim 14.
constexpr double kCropSliderInset = 24;
constexpr double kCropSliderHandle = 10;

} // namespace

CropRangeSlider::CropRangeSlider(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CropRangeSlider::setRange(double start, double end)
{
    _start = start;
    _end = end;
    update();
}

QSize CropRangeSlider::sizeHint() const
{
    return { 240, 40 };
}

// At width 240 the track is 192 long, so 0.5 lies at 24 + 96 = 120. fractionAt() is the inverse.
double CropRangeSlider::xOf(double fraction) const
{
    return kCropSliderInset + fraction * (width() - 2 * kCropSliderInset);
}

double CropRangeSlider::fractionAt(double x) const
{
    // The lower bound of 1 prevents a division by zero or a negative span when the widget is no
    // wider than both insets.
    const double span = std::max(1.0, width() - 2 * kCropSliderInset);
    return std::clamp((x - kCropSliderInset) / span, 0.0, 1.0);
}

void CropRangeSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double y = height() / 2.0;
    const QColor active = isEnabled() ? AppColors::color(ColorScheme::light().primary)
                                      : AppColors::color(ColorScheme::light().onSurface).lighter(250);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tablet_style::color(tablet_style::kSliderTrack));
    painter.drawRoundedRect(QRectF(kCropSliderInset, y - 2, width() - 2 * kCropSliderInset, 4), 2, 2);
    painter.setBrush(active);
    painter.drawRect(QRectF(QPointF(xOf(_start), y - 2), QPointF(xOf(_end), y + 2)));
    for (const double fraction : { _start, _end }) {
        painter.drawEllipse(QPointF(xOf(fraction), y), kCropSliderHandle, kCropSliderHandle);
    }
}

void CropRangeSlider::mousePressEvent(QMouseEvent* event)
{
    const double x = event->position().x();
    // On a tie the start handle wins.
    _dragging = std::abs(x - xOf(_start)) <= std::abs(x - xOf(_end)) ? 1 : 2;
    // Treats the press as a first move, so the handle is asked to go to the pressed spot without
    // any dragging.
    mouseMoveEvent(event);
}

void CropRangeSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (_dragging == 0) {
        return;
    }
    const double at = fractionAt(event->position().x());
    if (_dragging == 1) {
        // Handles cannot cross. With 0.2 to 0.6, dragging the start to 0.8 requests 0.6 to 0.6,
        // and the owner decides whether so narrow a range is allowed.
        Q_EMIT rangeRequested(std::min(at, _end), _end);
    } else {
        Q_EMIT rangeRequested(_start, std::max(at, _start));
    }
}

void CropRangeSlider::mouseReleaseEvent(QMouseEvent*)
{
    _dragging = 0;
}

} // namespace kestrine
