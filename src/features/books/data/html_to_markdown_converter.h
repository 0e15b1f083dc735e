#pragma once

#include <QString>

namespace kestrine {

class HtmlDocument;

// Turns a book chapter's HTML into the markdown of its chapter file. Lossy by design: headings,
// paragraphs, emphasis, links, images, lists, quotations and rules survive; tables, preformatted
// text and everything else collapse into their text. Scripts and styles are dropped, and only the
// body is converted. Never fails: the parser repairs any input.
//
// Whitespace is ECMAScript's (core/text): texts are trimmed of it, and inside a paragraph every run
// of two or more whitespace characters becomes one space, so a line break from <br> survives only
// when nothing else blank stands beside it.
class HtmlToMarkdownConverter final {
public:
    HtmlToMarkdownConverter() = delete;

    static QString convert(const QString& html);
    // The same on a document already parsed; its scripts and styles are removed from it.
    static QString convertDocument(HtmlDocument& document);
};

} // namespace kestrine
