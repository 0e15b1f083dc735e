#pragma once

#include <QString>

namespace kestrine {

class HtmlDocument;

// Turns a book chapter's HTML into the markdown of its chapter file. Lossy by design: headings,
// paragraphs, emphasis, links, images, lists, quotations, rules and preformatted text (as fenced
// code, its lines as they are) survive; tables and everything else collapse into their text.
// Scripts and styles are dropped, and only the body is converted. Never fails: the parser repairs
// any input.
//
// Lossy, but never with the words themselves: white space in the source between two pieces of text
// (text nodes, marked words, links) gives one space, and pieces written together stay together, so
// words neither run together nor split. Whitespace is ECMAScript's (core/text): inside a paragraph
// every run of two or more whitespace characters becomes one space. The words show as written: a
// <br> is a hard break (lines of code and addresses stay lines, two breaks leave an empty line),
// and text that markdown would read as syntax is escaped (markdown_pieces).
class HtmlToMarkdownConverter final {
public:
    HtmlToMarkdownConverter() = delete;

    static QString convert(const QString& html);
    // The same on a document already parsed; its scripts and styles are removed from it.
    static QString convertDocument(HtmlDocument& document);
};

} // namespace kestrine
