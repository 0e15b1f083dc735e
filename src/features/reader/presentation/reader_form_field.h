#pragma once

#include <QString>

class QPlainTextEdit;
class QVBoxLayout;
class QWidget;

namespace kestrine {

// A labelled multi-line field of the reader's dialogs, `lines` lines high, holding at most
// `maxLength` code units (0: no limit; a cut never splits a surrogate pair), added to `column`.
QPlainTextEdit* readerTextArea(
    const QString& label, int lines, int maxLength, const QString& text, QVBoxLayout* column, QWidget* parent);

} // namespace kestrine
