#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QTextDocument>

namespace kestrine {

// What the learner typed or pasted into `edit`, as typed: no-break spaces and line separators stay
// as they are (QTextDocument::toPlainText would rewrite them); only the document's own paragraph
// breaks become "\n".
inline QString editorText(const QPlainTextEdit& edit)
{
    QString text = edit.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace kestrine
