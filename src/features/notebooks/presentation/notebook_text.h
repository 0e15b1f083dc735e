#pragma once

#include "core/design_system/tokens/app_typography.h"

#include <QColor>

class QLabel;
class QWidget;

namespace kestrine {

// A wrapped plain-text label of the notebook screens in one type role and colour.
QLabel* notebookTextLabel(const QString& text, AppTypography::Role role, QRgb color, QWidget* parent);

// `child` centred in a box of its own.
QWidget* notebookCentered(QWidget* child, QWidget* parent);

} // namespace kestrine
