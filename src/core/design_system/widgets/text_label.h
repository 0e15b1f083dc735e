#pragma once

#include "core/design_system/tokens/app_typography.h"

#include <QColor>

class QLabel;
class QWidget;

namespace kestrine {

// A wrapped label in one type role and colour. Its text is plain text, never read as markup, so
// it may show what the service or the learner wrote.
QLabel* textLabel(const QString& text, AppTypography::Role role, const QColor& color, QWidget* parent = nullptr);

// Changes the colour of a label made by textLabel().
void setLabelColor(QLabel* label, const QColor& color);

} // namespace kestrine
