/*
 * Places a base widget and the layers over it by hand, without a Qt layout. The setters make a
 * widget a child of the stage and watch its events; a resize, a changed size hint or a layer being
 * shown or hidden then leads to arrange, which recomputes every position. Pointers are guarded, so
 * a widget deleted elsewhere reads as null and is skipped.
 */
#include "features/vocabulary/presentation/graph/graph_stage.h"

#include <QEvent>

#include <algorithm>

namespace kestrine {

GraphStage::GraphStage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("graphStage"));
}

// Reparenting can hide a widget, and a layer is not shown again here; its visibility is left to
// the caller.
void GraphStage::adopt(QWidget* widget)
{
    widget->setParent(this);
    widget->installEventFilter(this);
}

void GraphStage::setBase(QWidget* base)
{
    if (_base == base) {
        return;
    }
    // The former base stays a child of the stage; it is neither hidden nor deleted here.
    _base = base;
    if (base) {
        adopt(base);
        base->lower();
        base->show();
    }
    arrange();
}

void GraphStage::addTopStrip(QWidget* strip)
{
    adopt(strip);
    _strips.emplace_back(strip);
    arrange();
}

void GraphStage::setBottomLeft(QWidget* box)
{
    adopt(box);
    _bottomLeft = box;
    arrange();
}

void GraphStage::setBottomRight(QWidget* box)
{
    adopt(box);
    _bottomRight = box;
    arrange();
}

void GraphStage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

// Having no layout, the stage itself gets the LayoutRequest when a visible child calls
// updateGeometry.
bool GraphStage::event(QEvent* event)
{
    // A layer's size hint changed.
    if (event->type() == QEvent::LayoutRequest) {
        arrange();
    }
    return QWidget::event(event);
}

bool GraphStage::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::LayoutRequest || type == QEvent::ShowToParent || type == QEvent::HideToParent) {
        arrange();
    }
    return QWidget::eventFilter(watched, event);
}

void GraphStage::arrange()
{
    const QRect area = rect();
    if (_base) {
        _base->setGeometry(area);
    }
    const int stripWidth = std::max(0, area.width() - 2 * kInset);
    for (const QPointer<QWidget>& strip : _strips) {
        // isVisibleTo ignores whether the stage itself is on screen, so layers are already placed
        // before it is first shown.
        if (strip && strip->isVisibleTo(this)) {
            const int height
                = strip->hasHeightForWidth() ? strip->heightForWidth(stripWidth) : strip->sizeHint().height();
            strip->setGeometry(kInset, kInset, stripWidth, height);
            strip->raise();
        }
    }
    if (_bottomLeft && _bottomLeft->isVisibleTo(this)) {
        const QSize size = _bottomLeft->sizeHint();
        _bottomLeft->setGeometry(kInset, area.height() - kInset - size.height(), size.width(), size.height());
        _bottomLeft->raise();
    }
    if (_bottomRight && _bottomRight->isVisibleTo(this)) {
        const QSize hint = _bottomRight->sizeHint();
        // Limits the box to the space between both insets: in a stage 400 high, a hint of 480
        // becomes 376 and the top lands at 12.
        const QSize size(hint.width(), std::min(hint.height(), std::max(0, area.height() - 2 * kInset)));
        _bottomRight->setGeometry(
            area.width() - kInset - size.width(), area.height() - kInset - size.height(), size.width(), size.height());
        _bottomRight->raise();
    }
}

} // namespace kestrine
