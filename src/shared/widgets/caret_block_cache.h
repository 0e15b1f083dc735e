#pragma once

class QPlainTextEdit;
class QTextEdit;

namespace kestrine {

// A text field's caret blinks twice a second, and each blink asks Qt where the caret stands in its
// line (QTextLine::cursorToX), which shapes the whole line again: Qt keeps a block's glyphs only while
// it lays the block out or draws it. A line of a cluster of thousands of zero-width marks is one line
// however long (256 KB of them: 2 s a blink, as long as the field is shown). The block holding the
// caret keeps its glyphs while the caret stands in it, so a blink costs what finding a place costs.
void keepCaretBlockShaped(QTextEdit* field);
void keepCaretBlockShaped(QPlainTextEdit* field);

} // namespace kestrine
