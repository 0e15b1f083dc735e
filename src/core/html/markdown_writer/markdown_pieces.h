#pragma once

#include <QList>
#include <QString>
#include <QStringView>

namespace kestrine {

// Pieces of markdown that the writer of HTML as markdown (HtmlMarkdownWriter) puts together: text
// escaped so that it shows as written, links, pictures, code spans and code blocks.
namespace markdown_writer::pieces {

// Every run of white space, line breaks included, as one space, and trimmed: a picture's
// description, which markdown keeps on one line.
QString oneLine(const QString& text);

// Appends the text to `out` with every character that markdown would read as inline syntax
// escaped: emphasis, code, links, strikethrough, tables, formulas, "<", and "&" before what reads as
// a character reference. An underscore inside a word stays as it is: markdown never reads it as a
// mark. Where a backslash would follow "http://", "https://" or "ftp://" at the end of `out`
// (markdown keeps it there as text), the colon before it is escaped instead.
void appendEscaped(QString& out, QStringView text);
// What appendPageText wrote: where its first ASCII white space stands in `out` (-1: none), and
// whether a web address may start in it (it holds "://" or "w.").
struct PageText {
    qsizetype firstSpace = -1;
    bool mayHoldAddress = false;
};
// Appends text of the page escaped as appendEscaped escapes it, its white space as
// markdown_writer::mwSpaces keeps it (with `oneLine`, a line break as a space).
PageText appendPageText(QString& out, QStringView text, bool keepSpaces, bool oneLine);
// Whether the character at `at` is one that appendEscaped escapes there. Only ASCII characters that
// mayEscape lets through may be.
bool escapes(QStringView text, qsizetype at);
inline bool mayEscape(char16_t c)
{
    switch (c) {
    case u'\\':
    case u'`':
    case u'*':
    case u'[':
    case u']':
    case u'~':
    case u'|':
    case u'$':
    case u'<':
    case u'_':
    case u'&':
        return true;
    default:
        return false;
    }
}
// Appends a backslash that escapes what follows, or one of a hard break, the same way; or inserts
// one at `at`.
void appendBackslash(QString& out);
void insertBackslash(QString& out, qsizetype at);

// Where a line of a paragraph needs a backslash so that what would begin a block at its start does
// not: headings, quotes, list markers (a list number's "." or ")"), rules, setext underlines and note
// cards; -1 where it needs none. The line has no white space at its start.
qsizetype lineStartEscape(QStringView line);

// A link around its words (markdown already), and a picture; the address read whole (as it is when
// markdown reads it so, else in angle brackets: one with a space, a line break or a parenthesis
// left open; always with `bracketed`, which keeps markdown from reading a web address on past it).
QString link(const QString& wordsMarkdown, const QString& address, bool bracketed = false);
QString picture(const QString& alt, const QString& address, bool bracketed = false);

// Markdown reads a web address in text ("http://", "https://", "ftp://", "www.") on up to the next
// white space, over the marks that follow it. Where in the text such addresses start, in order: the
// position of a scheme's colon or of the dot after "www", which a backslash before it keeps from
// being read so.
QList<qsizetype> webAddressStarts(QStringView text);
// Whether the text ends with "http://", "https://" or "ftp://".
bool endsWithScheme(QStringView text);
// Code as an inline code span, its line breaks as spaces; the fence is longer than any run of
// backticks inside (escaped words where that would be longer than markdown reads). Empty for empty
// code.
void appendCodeSpan(QString& out, QStringView code);
// The code as a fenced code block: its lines and their spaces kept, the blank lines at its start
// and end dropped, the fence longer than any run of backticks inside (three at least). Empty when
// the code holds nothing but white space.
QString fencedCode(const QString& code);

} // namespace markdown_writer::pieces

} // namespace kestrine
