#pragma once

#include <QColor>

class QWidget;

namespace kestrine {

// Paints `widget`'s whole area in `colour` before its children: its own background, independent of
// what lies beneath it.
void fillBackground(QWidget* widget, const QColor& colour);

} // namespace kestrine
