#pragma once

#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

namespace kestrine {

// The pieces the settings sections build their forms from.

// A field's label above it.
QLabel* settingsFieldLabel(const QString& text, QWidget* parent);
// A one-line outlined field with its hint.
QLineEdit* settingsTextField(const QString& hint, const QString& objectName, QWidget* parent);
// A field for a secret: every character shown as "•", nothing to reveal it, no input-method
// suggestions or substitutions, and no copying out of it.
QLineEdit* settingsSecretField(const QString& hint, const QString& objectName, QWidget* parent);
// A small grey note.
QLabel* settingsNote(const QString& text, QWidget* parent);

} // namespace kestrine
