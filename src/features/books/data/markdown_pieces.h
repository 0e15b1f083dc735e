#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace kestrine {

class HtmlNode;

// Pieces of markdown made from HTML that the book and the web converters share. A converter writes
// text as runs of pieces (text nodes, marked words, links); what lies between two pieces in the
// source decides what lies between them in the markdown: white space gives one space, nothing gives
// nothing, so that words neither run together nor come apart.
//
// The page's words show as they are written: characters that markdown would read as syntax are
// escaped (escapeText), a <br> is a hard break, and a mark that markdown could not close or open
// where it stands is moved past the punctuation at its ends, or dropped.
namespace markdown_pieces {

// Whether the text starts or ends with white space (ECMAScript's, NBSP included).
bool startsWithSpace(QStringView text);
bool endsWithSpace(QStringView text);

// Every run of white space, line breaks included, as one space, and trimmed: the text of a heading,
// which markdown keeps on one line.
QString oneLine(const QString& text);

// The text with every character that markdown would read as syntax escaped, so that it shows as
// written: emphasis, code, links, strikethrough, tables, formulas, entities and autolinks anywhere,
// and headings, quotes, list markers, rules and setext underlines at the start of a line (after a
// line break inside the text, and at its start when `atLineStart`). An underscore inside a word
// stays as it is: markdown never reads it as a mark.
QString escapeText(QStringView text, bool atLineStart);
// A link and a picture: their words escaped, the address read whole (as it is when markdown reads it
// so, else in angle brackets: one with a space, a line break or a parenthesis left open).
QString link(const QString& text, const QString& address);
QString picture(const QString& alt, const QString& address);
// A heading's text on one line, escaped; a "#" at its end stays text.
QString headingText(const QString& text);
// Code as an inline code span, its line breaks as spaces; the fence is longer than any run of
// backticks inside. Empty for empty code.
QString codeSpan(QStringView code);
// Whether an element of this name stands apart from the text around it (a paragraph, an item, a
// cell, a division...).
bool isBlockTag(QStringView name);

// Whether an element of this name holds no text a page shows (scripts, styles...).
bool isUnshownTag(QStringView name);

// The text of a quotation as quote lines ("> "): each line of its text with its indentation, each
// block inside it (a paragraph, an item) on lines of its own, scripts and styles left out, a <br> a
// hard break and an empty line between two breaks kept; its blank lines dropped. Every line ends
// with a line feed; empty when the quotation holds no text.
QString quoteLines(const HtmlNode& element);

// Appends pieces to a text so that the source's white space between them comes out as one space.
class SpacedText final {
public:
    explicit SpacedText(QString& out)
        : _out(out)
    {
    }

    // Appends markdown made by the converter (a link, a picture, code, a nested run), given without
    // the white space around it in the source; `spaceBefore` and `spaceAfter` tell whether the
    // source has white space on either side. A space is written only between two pieces and where
    // none stands already: never at the start, after a line break or before a piece that keeps its
    // own white space.
    void piece(QStringView markdown, bool spaceBefore, bool spaceAfter);
    // The same for words of the page, escaped so that they show as written.
    void words(QStringView text, bool spaceBefore, bool spaceAfter);
    // Words marked with `delimiter` ("**", "*"). A mark that markdown would not read as one where it
    // stands (punctuation inside it against a letter outside: "**Note:**text") closes before the
    // punctuation at that end ("**Note**:text"); one of punctuation alone is no mark.
    void marked(QStringView delimiter, QStringView text, bool spaceBefore, bool spaceAfter);
    // An element's text as words, or marked with `delimiter`: the white space at the ends of its
    // text lies outside, between it and its neighbours.
    void elementText(const HtmlNode& element, QStringView delimiter = {});
    // A text node: its text without the white space at its ends, and that white space as spaces.
    void text(QStringView source);
    // A text node with its white space as the page has it, except that a run of white space holding a
    // line break is one line feed (a blank line would end the paragraph) and a line starts without
    // any (an indented line would read as code); white space alone is one space.
    void rawText(QStringView source);
    // A piece that is all white space in the source: one space before whatever comes next.
    void space() { _pending = true; }
    // What follows starts anew (a block): no space or line break is owed to it.
    void clearSpace()
    {
        _pending = false;
        _breaks = 0;
        _mark.reset();
    }
    // A line break of the source (<br>): a hard break before the next piece on the same run, none at
    // the start or the end of a block.
    void lineBreak() { ++_breaks; }
    // A line feed of the converter's own, which markdown reads as white space.
    void endLine()
    {
        _out.append(u'\n');
        clearSpace();
    }

private:
    // The last mark written, while nothing has followed it: where its parts lie in the output.
    struct Mark {
        qsizetype open;
        qsizetype core;
        // Where the punctuation at the end of its words starts (`close` when there is none).
        qsizetype trail;
        qsizetype close;
        QString delimiter;
    };

    // Writes what is owed before a piece (line breaks, or a space) and answers whether the piece
    // starts a line.
    bool lead(bool spaceBefore, bool startsWithSpace);
    // The piece starting with `next` comes right after the last mark: a mark that cannot close before
    // it is mended.
    void settleMark(QStringView next);
    void append(QStringView markdown, bool spaceAfter);

    QString& _out;
    bool _pending = false;
    int _breaks = 0;
    std::optional<Mark> _mark;
};

// The text of a preformatted element as it is written: every text below it, and a line break for
// each <br>; the tags themselves are dropped (the parser has decoded the entities).
QString preformattedText(const HtmlNode& element);

// The code as a fenced code block: its lines and their spaces kept, the blank lines at its start
// and end dropped, the fence longer than any run of backticks inside (three at least). Empty when
// the code holds nothing but white space.
QString fencedCode(const QString& code);

} // namespace markdown_pieces

} // namespace kestrine
