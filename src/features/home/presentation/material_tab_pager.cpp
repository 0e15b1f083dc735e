#include "features/home/presentation/material_tab_pager.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QMouseEvent>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace kestrine {

namespace {

// Samples older than this before the last one do not count towards the release speed.
constexpr quint64 kTabPagerSpeedWindowMs = 100;

} // namespace

MaterialTabPager::MaterialTabPager(QWidget* parent)
    : QWidget(parent)
    , _slide(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("materialTabPager"));
    _slide->setDuration(kSlideMs);
    connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _position = value.toDouble();
        place();
    });
    connect(_slide, &QVariantAnimation::finished, this, &MaterialTabPager::rest);
}

MaterialTabPager::~MaterialTabPager()
{
    qApp->removeEventFilter(this);
}

void MaterialTabPager::addPage(QWidget* page)
{
    page->setParent(this);
    _pages.append(page);
    place();
}

void MaterialTabPager::setCurrentIndex(int index)
{
    _slide->stop();
    _target = std::clamp(index, 0, std::max(0, count() - 1));
    _position = _target;
    rest();
}

void MaterialTabPager::animateTo(int index)
{
    slideTo(index, QEasingCurve::InOutQuad);
}

void MaterialTabPager::slideTo(int index, const QEasingCurve& curve)
{
    _slide->stop();
    _target = std::clamp(index, 0, std::max(0, count() - 1));
    if (_position == _target) {
        rest();
        return;
    }
    _slide->setEasingCurve(curve);
    _slide->setStartValue(_position);
    _slide->setEndValue(double(_target));
    _slide->start();
}

void MaterialTabPager::rest()
{
    _position = _target;
    place();
    if (_settled != _target) {
        _settled = _target;
        Q_EMIT settled(_target);
    }
}

void MaterialTabPager::place()
{
    const int width = this->width();
    for (int i = 0; i < count(); ++i) {
        QWidget* page = _pages[i];
        const double offset = (i - _position) * width;
        // Only pages that can be seen (or are slid to) are shown, so a page at rest elsewhere lays
        // nothing out.
        const bool seen = std::abs(i - _position) < 1 || i == _target;
        page->setGeometry(int(std::lround(offset)), 0, width, height());
        page->setVisible(seen);
    }
}

void MaterialTabPager::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void MaterialTabPager::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Pointer events of the pages' own widgets pass here first (a drag may start over any of them).
    qApp->installEventFilter(this);
}

void MaterialTabPager::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    qApp->removeEventFilter(this);
    _drag = Drag::None;
}

bool MaterialTabPager::handlesPointerOf(QObject* watched) const
{
    if (!watched->isWidgetType()) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    return widget == this || isAncestorOf(widget);
}

bool MaterialTabPager::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (_cancelling
        || (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        || !handlesPointerOf(watched)) {
        return QWidget::eventFilter(watched, event);
    }
    const auto& mouse = static_cast<const QMouseEvent&>(*event);
    switch (type) {
    case QEvent::MouseButtonPress:
        return pressed(watched, mouse);
    case QEvent::MouseMove:
        return moved(mouse);
    default:
        return released(mouse);
    }
}

bool MaterialTabPager::pressed(QObject* watched, const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton) {
        return false;
    }
    // A press that is not taken goes on to the parents: the first sighting counts.
    if (_drag == Drag::Pending && event.timestamp() == _pressTime) {
        return false;
    }
    auto* widget = static_cast<QWidget*>(watched);
    for (QWidget* up = widget; up && up != this; up = up->parentWidget()) {
        if (qobject_cast<QAbstractSlider*>(up)) {
            _drag = Drag::None;
            return false;
        }
    }
    _drag = Drag::Pending;
    _pressTarget = widget;
    _pressTime = event.timestamp();
    _pressX = event.globalPosition().x();
    _pressY = event.globalPosition().y();
    _samples.clear();
    _samples.emplace_back(event.timestamp(), _pressX);
    return false;
}

bool MaterialTabPager::moved(const QMouseEvent& event)
{
    if (_drag == Drag::None || !(event.buttons() & Qt::LeftButton)) {
        return false;
    }
    const double x = event.globalPosition().x();
    if (_samples.empty() || _samples.back().first != event.timestamp()) {
        _samples.emplace_back(event.timestamp(), x);
        while (_samples.size() > 2 && _samples.back().first - _samples.front().first > kTabPagerSpeedWindowMs) {
            _samples.pop_front();
        }
    }
    if (_drag == Drag::Pending) {
        const double dx = std::abs(x - _pressX);
        const double dy = std::abs(event.globalPosition().y() - _pressY);
        if (dx <= kDragSlop || dx <= dy) {
            return false;
        }
        _drag = Drag::Active;
        _slide->stop();
        _dragBase = _position;
        _dragOriginX = x;
        // The widget under the press gets its release far outside, so it neither stays pressed nor
        // takes the drag for a click.
        if (_pressTarget) {
            const QPointF away(-1e6, -1e6);
            QMouseEvent cancel(QEvent::MouseButtonRelease, away, _pressTarget->mapToGlobal(away), Qt::LeftButton,
                Qt::NoButton, event.modifiers());
            _cancelling = true;
            QApplication::sendEvent(_pressTarget, &cancel);
            _cancelling = false;
        }
    }
    if (width() > 0) {
        _position = std::clamp(_dragBase + (_dragOriginX - x) / width(), 0.0, double(std::max(0, count() - 1)));
        place();
    }
    return true;
}

double MaterialTabPager::releaseSpeed() const
{
    if (_samples.size() < 2) {
        return 0;
    }
    const quint64 span = _samples.back().first - _samples.front().first;
    if (span == 0) {
        return 0;
    }
    return (_samples.back().second - _samples.front().second) * 1000.0 / double(span);
}

bool MaterialTabPager::released(const QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton || _drag == Drag::None) {
        return false;
    }
    const bool dragging = _drag == Drag::Active;
    _drag = Drag::None;
    if (!dragging) {
        return false;
    }
    const double speed = releaseSpeed();
    // A quick flick to the left moves on to the page to the right of where the pages stand, and
    // the other way round; a slower release rests on the nearer page.
    int target = int(std::lround(_position));
    if (speed <= -kFlingSpeed) {
        target = int(std::ceil(_position));
    } else if (speed >= kFlingSpeed) {
        target = int(std::floor(_position));
    }
    slideTo(target, QEasingCurve::OutCubic);
    return true;
}

} // namespace kestrine
