#pragma once

class QPlainTextEdit;

namespace kestrine {

// A plain text field breaks its lines anywhere while it holds a run of text with no line break
// opportunity longer than kLongestUnbrokenRun (a pasted hash, a separator line, a minified line),
// and at word boundaries otherwise. Qt breaks such a run at word boundaries in time growing with the
// square of its length (256 KB of "&" in a field: 5.9 s in one step, the same bytes as words 70 ms),
// and anywhere in linear time. Nothing of the text changes, so what is copied or saved is what was
// typed. Whether the field breaks anywhere is decided by what each change brought (linear in it)
// and afresh when the whole text is replaced; a field keeps breaking anywhere after such a run is
// deleted by hand, until its text is set again. The block holding the caret keeps its glyphs
// (keepCaretBlockShaped), so a blink on a line of one long cluster does not shape it again.
void breakLongRunsAnywhere(QPlainTextEdit* field);

} // namespace kestrine
