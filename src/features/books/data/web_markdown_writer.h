#pragma once

#include "core/html/markdown_writer/html_markdown_writer.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace kestrine {

class HtmlNode;

// Writes the nodes of a web article as markdown with the one writer of HTML as markdown
// (HtmlMarkdownWriter), with the web's options: headings h1 to h4 (h5 and h6 are paragraphs), every
// list item bulleted, the page's own white space kept (but for line breaks), navigation and noscript
// left out. Links and
// pictures are resolved against the page's address; only web and mail links and web pictures are
// written: a link to anything else, or whose address cannot be resolved, gives its words alone, such
// a picture nothing.
class WebMarkdownWriter final {
public:
    // `pageBytes`: the bytes of the page the nodes were read from, which bound what is written;
    // `work`: where the writer's work is counted (HtmlMarkdownOptions::work).
    WebMarkdownWriter(QUrl base, qsizetype pageBytes, TextWork* work = nullptr);
    WebMarkdownWriter(const WebMarkdownWriter&) = delete;
    WebMarkdownWriter& operator=(const WebMarkdownWriter&) = delete;

    // Appends `node` and everything below it.
    void walkNode(const HtmlNode& node);
    // The markdown written so far, trimmed.
    QString take() { return _writer.take(); }

    // `reference` resolved against `base` (RFC 3986), fully encoded; blanks and control characters
    // around it are dropped first, and a "%" that starts no escape is written as "%25". A reference
    // that does not parse as an address (a malformed port, say) throws an ArgumentError.
    static QString resolveReference(const QUrl& base, const QString& reference);

    // The web import's options for pages whose references resolve against `base`.
    static HtmlMarkdownOptions options(const QUrl& base, qsizetype pageBytes = 0);

private:
    HtmlMarkdownWriter _writer;
};

} // namespace kestrine
