#pragma once

#include "core/design_system/tokens/app_typography.h"

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace kestrine {

// A label of plain text (never read as markup) in a text style and colour of the tokens.
QLabel* plainLabel(const QString& text, AppTypography::Role role, QRgb color, QWidget* parent);

} // namespace kestrine
