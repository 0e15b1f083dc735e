#pragma once

#include <QStringView>

class QTextCharFormat;
class QTextCursor;
class QTextDocument;

namespace kestrine {

// Qt lays a block out whole whenever any of it changes, and one block in one turn of the event loop.
// A paragraph or code line longer than this goes on in a block of its own (after a breakable space
// once it is this long, at any grapheme once it is longer by kLongestUnbrokenRun), which shows as the
// same paragraph but for one shorter line there and copies as one; the book reader can then lay out
// a long paragraph a block at a time. In UTF-16 units: about a hundred ordinary lines.
inline constexpr qsizetype kMarkdownLongestBlock = 8 * 1024;

// Appends `text` at the cursor (at the end of its block) as QTextCursor::insertText does, a line
// feed, carriage return or paragraph separator starting a block, and with the cursor's block
// continued in a new one where it passes kMarkdownLongestBlock. Where a block ends depends only on
// the text, not on how it is cut into calls. Returns how many blocks it continued.
int insertMarkdownText(QTextCursor& cursor, QStringView text, const QTextCharFormat& format);

// Puts shown breaks (core/text/shown_breaks.h) into the runs without a break opportunity of the
// blocks that begin within [from, to) of the document, marked with kMarkdownShownBreaksProperty so
// copies leave them out. Returns how far `to` moved. A block is looked at once, when it is complete.
int showMarkdownBreaks(QTextDocument& document, int from, int to);

} // namespace kestrine
