#pragma once

#include "features/books/data/markdown_pieces.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace kestrine {

class HtmlNode;

// Writes the nodes of a web article as markdown: headings h1 to h4, paragraphs and list items with
// their inline marks, pictures, links, quotations, code and rules, each block on lines of its own;
// every other element gives its children. Text is taken as it stands (the page's own white space
// included, but for line breaks and the start of a line: SpacedText::rawText), escaped so that it
// shows as written, a <br> is a hard break, and white space at the ends of a marked or nested text
// stays between it and its neighbours; preformatted text becomes fenced code with its lines as they
// are. Links and pictures
// are resolved against the page's address; only web and mail links and web pictures are written
// (a link to anything else gives its text, such a picture nothing).
class WebMarkdownWriter final {
public:
    explicit WebMarkdownWriter(QUrl base)
        : _base(std::move(base))
    {
    }
    // The run of inline pieces writes into this writer's own buffer.
    WebMarkdownWriter(const WebMarkdownWriter&) = delete;
    WebMarkdownWriter& operator=(const WebMarkdownWriter&) = delete;

    // Appends `node` and everything below it to the buffer.
    void walkNode(const HtmlNode& node);
    // The inline text of a paragraph or list item: its children's pieces joined, trimmed.
    QString extractInline(const HtmlNode& element) const;
    QString take() { return std::move(_out); }

    // `reference` resolved against `base` (RFC 3986), fully encoded; blanks and control characters
    // around it are dropped first, and a "%" that starts no escape is written as "%25". A reference
    // that does not parse as an address (a malformed port, say) throws an ArgumentError.
    static QString resolveReference(const QUrl& base, const QString& reference);

private:
    // What a block needs before it: a line break after the text before it, and with
    // `afterEmptyLine` an empty line.
    void startBlock(bool afterEmptyLine = true);
    QString resolve(const QString& reference) const { return resolveReference(_base, reference); }
    // The element's href resolved, when it is a web or mail address (none otherwise: a script or a
    // local file never enters a note).
    std::optional<QString> link(const HtmlNode& element) const;
    // The picture's markdown when its src resolves to a web address; empty otherwise.
    QString image(const HtmlNode& element) const;

    QUrl _base;
    QString _out;
    markdown_pieces::SpacedText _run { _out };
};

} // namespace kestrine
