/*
 * Animates the scroll bar's value to 0; with no start value set, it begins at the current position
 * and deletes itself at the end.
 */
#include "shared/widgets/scroll_to_top.h"

#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>

namespace kestrine {

void animateScrollToTop(QScrollArea* area, QObject* owner)
{
    auto* animation = new QPropertyAnimation(area->verticalScrollBar(), "value", owner);
    animation->setDuration(300);
    animation->setEndValue(0);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace kestrine
