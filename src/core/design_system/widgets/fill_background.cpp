/*
 * Fills through the palette's Window role, which auto-fill paints with; the palette's other
 * colours stay as they were.
 */
#include "core/design_system/widgets/fill_background.h"

#include <QPalette>
#include <QWidget>

namespace kestrine {

void fillBackground(QWidget* widget, const QColor& colour)
{
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, colour);
    widget->setPalette(palette);
}

} // namespace kestrine
