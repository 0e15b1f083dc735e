/*
 * Turns a left click or a key press on a card into tapped(). Both paths check the tappable flag
 * when the event arrives, so a change takes effect at once.
 */
#include "core/design_system/widgets/tappable_card.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace kestrine {

TappableCard::TappableCard(QWidget* parent)
    : AppCard(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void TappableCard::setTappable(bool tappable)
{
    _tappable = tappable;
    setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TappableCard::mousePressEvent(QMouseEvent* event)
{
    // Taken, so that the release comes here too.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void TappableCard::mouseReleaseEvent(QMouseEvent* event)
{
    AppCard::mouseReleaseEvent(event);
    // A release outside the card emits nothing, so dragging off it before letting go cancels the
    // click.
    if (_tappable && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT tapped();
    }
}

void TappableCard::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (_tappable && (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        Q_EMIT tapped();
        // The base class isn't called for a key used here, so the event stays accepted and doesn't
        // go on to the parent.
        return;
    }
    AppCard::keyPressEvent(event);
}

} // namespace kestrine
