#pragma once

#include <QColor>
#include <QSize>
#include <QString>

class QLabel;
class QScrollArea;
class QLayout;
class QPushButton;
class QToolButton;
class QWidget;

namespace kestrine {

// A small icon button of the editor column: the glyph at 16 px with 8 px around it in a rounded
// (radius 8) hover area, a tooltip, no disabled look.
QToolButton* notesToolbarButton(char16_t glyph, const QString& tooltip, QWidget* parent);
void setNotesToolbarIcon(QToolButton* button, char16_t glyph, QRgb color);

// Parts of the column's dialogs: a plain-text label of a pixel size, colour and weight; the dialog
// title; a button of the given variant (0 filled, 1 outlined, 2 text).
QLabel* notesLabel(const QString& text, int pixelSize, QRgb color, int weight, QWidget* parent);
QLabel* notesDialogTitle(const QString& text, QWidget* parent);
QPushButton* notesDialogButton(const QString& label, int variant, QWidget* parent);

// A row that scrolls sideways when it does not fit: no scroll bar takes its height; the wheel (either
// direction) moves it. As tall as `row`.
QScrollArea* notesSideScroll(QWidget* row, QWidget* parent);

// The size a dialog of the column asks for: `wanted` pixels wide, less where its overlay host has
// no room for them (`notesDialogWidth`), by its layout's height at that width.
QSize notesDialogSize(const QWidget* dialog, int wanted);
// Fits the dialog or sheet that holds `content` to its content again after the content changed.
void notesRelayoutDialog(QWidget* content);

} // namespace kestrine
