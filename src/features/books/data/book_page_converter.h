#pragma once

#include "core/html/html_document.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <limits>
#include <optional>

namespace kestrine {

class HtmlNode;
class TextWork;
struct HtmlMarkdownOptions;

// Turns a book chapter's HTML into the markdown of its chapter file with the one writer of HTML as
// markdown (HtmlMarkdownWriter): headings h1 to h6, paragraphs, emphasis, links, pictures, lists,
// quotations, rules and code (preformatted text and code paragraphs, as fenced code with their lines
// as they are) survive; a table keeps its rows as lines and its cells' words apart; everything else
// gives its content. Scripts and styles are left out, and only the body is converted. Links keep
// their addresses as the book writes them (the writer keeps web and mail addresses and paths
// relative to the page). A picture the import copied is written with its copy's address (`pictures`,
// by the address the page gives it: EpubPictures::copy); any other keeps its address only when it is
// a path relative to the page that never climbs out of it, and a web, data or file address, an
// absolute path or "../" is left out (isBookPicture). Never fails
// on malformed HTML: the parser repairs any input; a page that would write more than its bound
// (HtmlMarkdownWriter::outputBound, or `maxOutput` characters) throws HtmlMarkdownWriter::TooLarge.
//
// Lossy in structure, never in the words: inside a paragraph every run of two or more white space
// characters (ECMAScript's) becomes one space, and words stay apart where a browser parts them and
// together where the page writes them together.
class BookPageConverter final {
public:
    BookPageConverter() = delete;

    // The addresses of a page's pictures that the import copied, by the address the page gives each.
    using Pictures = QHash<QString, QString>;

    // A page read as the book import reads it (EpubChapterWriter): the entities its doctype declares
    // expanded once (html_declared_entities), their work counted into `work` when given, and the
    // page parsed as XHTML (HtmlDocument::parseExpandedXhtml). Each form is weighed before it is
    // made against `workingBytes` (EpubWorkingMemory: the expanded page at the most it can grow to,
    // then the parse at the page's cost); none when one does not fit. `utf8` is let go of once
    // expanded.
    struct Read {
        HtmlDocument document;
        // What the parse costs of the working memory.
        qint64 cost = 0;
    };
    static std::optional<Read> readPage(QByteArray utf8, TextWork* work, qint64 workingBytes);
    // A page's text read (readPage, without a bound) and its body converted, the work of expanding
    // and converting counted into `work` when given.
    static QString convert(const QString& html, TextWork* work = nullptr);
    // The conversion alone, of a document already parsed (which is left as it is).
    static QString convertDocument(const HtmlDocument& document, const Pictures& pictures = {},
        qsizetype maxOutput = std::numeric_limits<qsizetype>::max(), TextWork* work = nullptr);

    // What the book import writes differently from the web import, for a page of `pageBytes`.
    static HtmlMarkdownOptions options(const Pictures& pictures = {}, qsizetype pageBytes = 0);

    // Whether a picture's own address names a file inside the book: a path relative to the page that
    // never climbs out of it.
    static bool isBookPicture(const QString& address);
};

} // namespace kestrine
