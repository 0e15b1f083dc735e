#pragma once

#include <QString>

class QMenu;
class QToolButton;
class QWidget;

namespace kestrine {

// A flat 40-pixel button showing one Material icon (24 pixels) in the muted icon colour, with a
// tooltip.
QToolButton* iconButton(char16_t glyph, const QString& tooltip, QWidget* parent);
// The same button opening `menu` when pressed, without the little arrow of a menu button.
QToolButton* iconMenuButton(char16_t glyph, const QString& tooltip, QMenu* menu, QWidget* parent);

} // namespace kestrine
