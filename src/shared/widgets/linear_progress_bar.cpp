/*
 * Paints a track and on it either a filled share or a moving segment, depending on whether a
 * fraction is set. The looping animation only supplies the segment's position and repaints on each
 * step. It runs only while the bar is visible and has no value, which syncAnimation checks after
 * each change of value and each show.
 */
#include "shared/widgets/linear_progress_bar.h"

#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace kestrine {

LinearProgressBar::LinearProgressBar(QColor fill, QColor track, QWidget* parent)
    : QWidget(parent)
    , _fill(std::move(fill))
    , _track(std::move(track))
    , _run(new QVariantAnimation(this))
{
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _run->setStartValue(0.0);
    _run->setEndValue(1.0);
    _run->setDuration(1600);
    _run->setLoopCount(-1);
    connect(_run, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void LinearProgressBar::setValue(std::optional<double> fraction)
{
    // NaN is caught first because std::clamp would let it through.
    if (fraction) {
        fraction = std::isnan(*fraction) ? 0.0 : std::clamp(*fraction, 0.0, 1.0);
    }
    _fraction = fraction;
    syncAnimation();
    update();
}

QSize LinearProgressBar::sizeHint() const
{
    return { 120, kHeight };
}

void LinearProgressBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A bar left without a value before it was shown starts its animation here.
    syncAnimation();
}

void LinearProgressBar::hideEvent(QHideEvent* event)
{
    // The loop has no end of its own, so it is stopped here rather than repainting a hidden bar.
    _run->stop();
    QWidget::hideEvent(event);
}

void LinearProgressBar::syncAnimation()
{
    if (!_fraction && isVisible()) {
        if (_run->state() != QAbstractAnimation::Running) {
            _run->start();
        }
    } else {
        _run->stop();
    }
}

void LinearProgressBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF area = rect();
    painter.fillRect(area, _track);
    if (_fraction) {
        painter.fillRect(QRectF(area.left(), area.top(), area.width() * *_fraction, area.height()), _fill);
        return;
    }
    // A segment a third of the track long, entering at the start and leaving at the end.
    const double t = _run->currentValue().toDouble();
    const double length = area.width() / 3;
    // At width 300 the segment is 100 long and starts at -100, 100 and 300 for t of 0, 0.5 and 1.
    const double start = -length + t * (area.width() + length);
    painter.fillRect(QRectF(start, area.top(), length, area.height()).intersected(area), _fill);
}

} // namespace kestrine
