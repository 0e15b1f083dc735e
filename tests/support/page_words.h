#pragma once

// The word oracle of the HTML imports: the words a browser shows on a page against the words the
// reader shows after the page is converted to markdown and rendered by the application's renderer.
// Shared by the converters' table test, their fuzz target and the manual-page checker
// (tools/converted_words.cpp); it needs only the application library.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestrine {

class HtmlNode;

namespace page_words {

// The words a browser shows below `root`, in order: text split at white space, where blocks, list
// items, table cells, SVG texts and their lines and <br> part words and pictures are no words. What a
// browser never shows (scripts, styles, the head, templates, frames' fallback text, what SVG never
// renders, a formula's annotations, an EPUB switch's cases) is left out, and so is what the page
// hides (the hidden attribute, display: none and, unless made visible again inside, visibility:
// hidden in a style attribute) and the elements named in `leftOut` (a converter's noise).
QStringList browserWords(const HtmlNode& root, const QStringList& leftOut = {});

// The text the reader shows of the markdown, one entry per line (a block, or a line after a break);
// `math` as the note preview renders (the book reader renders without). Pictures show nothing.
QStringList readerLines(const QString& markdown, bool math);
// The words of those lines.
QStringList readerWords(const QString& markdown, bool math);
QStringList splitWords(const QString& text);

// Where two word lists part.
struct Difference {
    qsizetype at = 0;
    // "glued", "split", "lost", "added" or "changed", judged by the words after the first that differs.
    QString kind;
    QStringList page;
    QStringList reader;
};

// The first place where the reader's words part from the page's; none when they are the same. List
// markers that the renderer writes as text ("3.", "◦") before the page's next word are no words.
std::optional<Difference> compare(const QStringList& page, const QStringList& reader);
// One line: the kind, where, and a few words of each side.
QString describe(const Difference& difference);

// A conversion checked: the markdown and where its words part from the page's.
struct Check {
    QString markdown;
    std::optional<Difference> difference;
};

// The book import's converter on a chapter (its body), rendered as the book reader renders.
Check checkBook(const QString& html);
// The two ways an EPUB page is parsed: as XML, or by the HTML parser as XHTML means it.
enum class PagePath { Xml, Html };
// The same on the bytes of an EPUB page, read as the import reads them (in the encoding they declare,
// EpubEncodings::decodePage) and parsed the given way; the text it read must first be the page's text
// in the encoding a browser finds by the oracle's own rules (where something names one). Throws when
// the page cannot be read, or the XML way declines it.
Check checkBookPage(const QByteArray& page, PagePath path);
// The web import's extraction and writer on a page (the article it finds, else the body without
// noise), rendered as a note is.
Check checkWeb(const QString& html);
// The same on the bytes of an answer, read as the web import reads them (decodeWebPage, with the
// answer's Content-Type), its text checked as a book page's is; a text/plain answer as plain text.
// Throws when the page is refused, or is read as another kind than its Content-Type names.
Check checkWebPage(const QByteArray& page, const QByteArray& contentType);
// A plain text as the web import writes it (plainTextMarkdown), rendered as a note is, against its
// words as a browser shows them: every word as written.
Check checkPlainText(const QString& text);

} // namespace page_words

} // namespace kestrine
