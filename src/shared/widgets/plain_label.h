#pragma once

#include "core/design_system/tokens/app_typography.h"

#include <QColor>

class QLabel;
class QWidget;

namespace kestrine {

// textLabel() with a colour token: a wrapped label of plain text (never read as rich text, since it
// may show what the learner or the service wrote) in one type role and colour.
QLabel* plainLabel(const QString& text, AppTypography::Role role, QRgb color, QWidget* parent);

// `child` centred in a box of its own.
QWidget* centeredBox(QWidget* child, QWidget* parent);

} // namespace kestrine
