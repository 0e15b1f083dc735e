#pragma once

#include <QString>
#include <QStringView>

namespace kestrine {

class HtmlNode;

// Pieces of markdown made from HTML that the book and the web converters share. A converter writes
// text as runs of pieces (text nodes, marked words, links); what lies between two pieces in the
// source decides what lies between them in the markdown: white space gives one space, nothing gives
// nothing, so that words neither run together nor come apart.
namespace markdown_pieces {

// Whether the text starts or ends with white space (ECMAScript's, NBSP included).
bool startsWithSpace(QStringView text);
bool endsWithSpace(QStringView text);

// Every run of white space, line breaks included, as one space, and trimmed: the text of a heading,
// which markdown keeps on one line.
QString oneLine(const QString& text);

// Appends pieces to a text so that the source's white space between them comes out as one space.
class SpacedText final {
public:
    explicit SpacedText(QString& out)
        : _out(out)
    {
    }

    // Appends `content` (given without the white space around it in the source); `spaceBefore` and
    // `spaceAfter` tell whether the source has white space on either side. A space is written only
    // between two pieces and where none stands already: never at the start, after a line break or
    // before a piece that keeps its own white space.
    void piece(QStringView content, bool spaceBefore, bool spaceAfter);
    // A piece that is all white space in the source: one space before whatever comes next.
    void space() { _pending = true; }
    // A text node: its text without the white space at its ends, and that white space as spaces.
    void text(QStringView source);
    // What follows starts anew (a block): no space is owed to it.
    void clearSpace() { _pending = false; }
    // A line break of the source (<br>), which no space follows.
    void lineBreak()
    {
        _out.append(u'\n');
        _pending = false;
    }

private:
    QString& _out;
    bool _pending = false;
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
