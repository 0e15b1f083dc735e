#pragma once

#include <QString>

namespace kestrine {

class HtmlDocument;
class HtmlNode;
struct HtmlMarkdownOptions;

// Turns a book chapter's HTML into the markdown of its chapter file with the one writer of HTML as
// markdown (HtmlMarkdownWriter): headings h1 to h6, paragraphs, emphasis, links, pictures, lists,
// quotations, rules and code (preformatted text and code paragraphs, as fenced code with their lines
// as they are) survive; a table keeps its rows as lines and its cells' words apart; everything else
// gives its content. Scripts and styles are left out, and only the body is converted. Links and
// pictures keep their addresses as the book writes them. Never fails: the parser repairs any input.
//
// Lossy in structure, never in the words: inside a paragraph every run of two or more white space
// characters (ECMAScript's) becomes one space, and words stay apart where a browser parts them and
// together where the page writes them together.
class HtmlToMarkdownConverter final {
public:
    HtmlToMarkdownConverter() = delete;

    static QString convert(const QString& html);
    // The same on a document already parsed (which is left as it is).
    static QString convertDocument(const HtmlDocument& document);

    // What the book import writes differently from the web import.
    static HtmlMarkdownOptions options();
};

} // namespace kestrine
