#pragma once

#include <QString>

namespace kestrine {

class TextWork;

// A text of plain text (a text/plain answer, a text file) as markdown that shows it as a browser shows
// it, every line as it is: its paragraphs parted by blank lines, each line of a paragraph on a line
// of its own (a hard break), every character as written, escaped where markdown would read it as
// syntax ("#include <stdio.h>", "a<b && c>d", "*", "_", a line's "1."). A paragraph whose layout is
// its spaces (a line after its first indented, a tab: code, a poem's indented lines, a table drawn in
// text) is a code block, which keeps them. The one reader of plain text of the web import and of a
// text file's reading view. Its work, linear in the text, is counted into `work` when given.
QString plainTextMarkdown(const QString& text, TextWork* work = nullptr);

} // namespace kestrine
