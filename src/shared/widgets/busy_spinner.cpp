/*
 * Draws a three-quarter arc whose angle comes from an endless animation of one second a turn, each
 * new value asking for a repaint. The animation runs from the show event to the hide event, so a
 * hidden spinner asks for no repaints.
 */
#include "shared/widgets/busy_spinner.h"

#include <QPainter>
#include <QVariantAnimation>

namespace kestrine {

BusySpinner::BusySpinner(int diameter, qreal stroke, QColor color, QWidget* parent)
    : QWidget(parent)
    , _stroke(stroke)
    , _color(color)
    , _turn(new QVariantAnimation(this))
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _turn->setStartValue(0.0);
    _turn->setEndValue(360.0);
    _turn->setDuration(1000);
    _turn->setLoopCount(-1);
    connect(_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void BusySpinner::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    _turn->start();
}

void BusySpinner::hideEvent(QHideEvent* event)
{
    _turn->stop();
    QWidget::hideEvent(event);
}

void BusySpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(_color, _stroke);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    const qreal inset = _stroke / 2;
    // Half the pen's width falls outside the arc's line; without the inset the widget's edge would
    // cut it.
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    const double angle = _turn->currentValue().toDouble();
    // Qt takes sixteenths of a degree, counter-clockwise, so the minus turns the arc clockwise.
    painter.drawArc(box, int(-angle * 16), 270 * 16);
}

} // namespace kestrine
