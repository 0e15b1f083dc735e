#pragma once

#include "core/text/shown_breaks.h"

#include <QStringView>

class QTextCharFormat;
class QTextCursor;
class QTextDocument;

namespace kestrine {

// A paragraph or code line longer than this goes on in a block of its own where
// continuesShownBlock says (core/text/shown_breaks.h), which shows as the same paragraph but for one
// shorter line there and copies as one; the book reader can then lay out a long paragraph a block at
// a time.
inline constexpr qsizetype kMarkdownLongestBlock = kLongestShownBlock;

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
