#pragma once

#include "core/html/html_node.h"

#include <QByteArrayView>
#include <QString>

#include <memory>

namespace kestrine {

// An HTML5 document parsed by gumbo and copied into our own editable tree (gumbo's tree can be
// neither changed nor written back). Parsing never fails: the parser repairs any input. Elements
// nested deeper than kMaxDepth are kept, in document order, as children of their ancestor at that
// depth, so that a hostile file cannot make any walk over the tree overflow the stack.
class HtmlDocument final {
public:
    static constexpr int kMaxDepth = 512;

    static HtmlDocument parse(const QString& html);
    static HtmlDocument parseUtf8(QByteArrayView utf8);

    HtmlNode& root() { return *_root; }
    const HtmlNode& root() const { return *_root; }
    // The "html", "head" and "body" elements; the parser always makes them, but a caller may remove them.
    HtmlNode* documentElement() const;
    HtmlNode* head() const;
    HtmlNode* body() const;

    // The whole document written back as HTML (see HtmlSerializer).
    QString toHtml() const;

private:
    explicit HtmlDocument(std::unique_ptr<HtmlNode> root)
        : _root(std::move(root))
    {
    }
    std::unique_ptr<HtmlNode> _root;
};

} // namespace kestrine
