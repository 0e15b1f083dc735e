#pragma once

#include "core/design_system/tokens/app_typography.h"

#include <QColor>

#include <initializer_list>

class QLabel;
class QWidget;

namespace kestrine {

// A plain-text label in one type role and colour (text from the learner or the service never turns
// into rich text here).
QLabel* styledLabel(const QString& text, AppTypography::Role role, QRgb color, QWidget* parent);
// A Material icon (filled) as a label of `size` pixels.
QLabel* iconLabel(char16_t glyph, int size, QRgb color, QWidget* parent);
// The children stacked and centred in a box of their own; a wrapping label takes the whole width
// and centres its lines.
QWidget* centeredColumn(std::initializer_list<QWidget*> children, QWidget* parent, int spacing = 12);

} // namespace kestrine
