#pragma once

#include "core/design_system/tokens/app_typography.h"

#include <QColor>

class QLabel;
class QWidget;

namespace kestrine {

// A plain-text label of the community screens in one type role and colour.
QLabel* communityLabel(const QString& text, AppTypography::Role role, QRgb color, QWidget* parent);
// A Material icon as a label.
QLabel* communityIcon(char16_t glyph, int size, QRgb color, QWidget* parent);
// The children stacked and centred in a box of their own.
QWidget* communityCentered(std::initializer_list<QWidget*> children, QWidget* parent, int spacing = 12);

} // namespace kestrine
