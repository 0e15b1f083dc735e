#pragma once

#include <QString>

class QTextCursor;

namespace kestrine {

// The text of a selection in a rendered document, for the clipboard: paragraphs and table cells end
// in "\n", line breaks are "\n", and each object (formula, image) is the text it stands for
// ("$x^2$", the image's alternative text) instead of the object replacement character. What only
// shows a long text in bounded steps leaves no trace: its shown breaks, and the line break before a
// block that continues a long paragraph.
QString markdownSelectionText(const QTextCursor& selection);

} // namespace kestrine
