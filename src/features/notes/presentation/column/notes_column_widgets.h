#pragma once

#include <QColor>
#include <QSize>
#include <QString>

#include <vector>

class QLabel;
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

// How many items of `widths` (in order, each with its spacing) a row of `available` pixels shows: all
// when they fit, else as many as fit beside the overflow button of `moreWidth`.
int notesFittingCount(const std::vector<int>& widths, int moreWidth, int available);

// The size a dialog of the column asks for: `wanted` pixels wide, less where its overlay host has
// no room for them (`notesDialogWidth`), by its layout's height at that width.
QSize notesDialogSize(const QWidget* dialog, int wanted);
// Fits the dialog or sheet that holds `content` to its content again after the content changed.
void notesRelayoutDialog(QWidget* content);

} // namespace kestrine
