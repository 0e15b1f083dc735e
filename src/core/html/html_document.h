#pragma once

#include "core/html/html_arena.h"
#include "core/html/html_node.h"

#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>
#include <string_view>

namespace kestrine {

// An HTML5 document parsed by gumbo and copied into our own editable tree (gumbo's tree can be
// neither changed nor written back). Parsing never fails: the parser repairs any input.
//
// Outside input is held to bounds that keep the parse linear in its size (HtmlNestingGuard): start
// tags that would nest deeper than kMaxDepth are left out (their text stays, in order, in the
// element at that depth), and so are the attributes of a tag beyond kMaxAttributes. Elements the
// tree builder still puts deeper are kept, in document order, as children of their ancestor at
// kMaxDepth, so that no walk over the tree can overflow the stack. A parse whose memory passes
// kParseMemoryPerByte times the input (plus kParseMemoryBase) is abandoned and the input read
// again without its inline formatting tags, the only ones the tree builder copies over and over;
// should that still not fit, the document is empty. The tree itself is held to the same budget as
// it is made (HtmlArena): whatever a page does, its tree takes at most kParseMemoryPerByte bytes for
// each of its bytes and kParseMemoryBase more. When the system has no memory left for a parse, or
// the tree would pass its budget, it throws std::bad_alloc (from our own frames, never through
// gumbo's).
//
// An XHTML page (an EPUB's content document) is read as XML instead where that gives the very tree
// the HTML parser would build (HtmlXhtmlReader), held to the same bounds, and by the HTML parser
// otherwise (a page that is not well formed, or that HTML would nest differently); either way the
// page is read as XHTML means it: an element closed in its start tag is empty, a CDATA section is
// text, a byte order mark at its start is no text, and the entities its doctype declares are read
// as an XML reader reads them, within bounds (html_declared_entities).
class HtmlDocument final {
public:
    static constexpr int kMaxDepth = 512;
    static constexpr int kMaxAttributes = 128;
    static constexpr size_t kParseMemoryPerByte = 64;
    static constexpr size_t kParseMemoryBase = size_t(32) << 20;

    static HtmlDocument parse(const QString& html);
    static HtmlDocument parseUtf8(QByteArrayView utf8);
    static HtmlDocument parseXhtml(QByteArrayView utf8);
    // The same of a page whose declared entities were expanded already (html_declared_entities,
    // which leaves no internal subset): they are not looked for again.
    static HtmlDocument parseExpandedXhtml(QByteArrayView utf8);
    // Each of parseXhtml's two ways alone, for tests that hold them to one tree: none when the XML
    // way declines the page.
    static std::optional<HtmlDocument> parseXhtmlAsXml(QByteArrayView utf8);
    static HtmlDocument parseXhtmlAsHtml(QByteArrayView utf8);

    HtmlNode& root() { return *_root; }
    const HtmlNode& root() const { return *_root; }
    // The "html", "head" and "body" elements; the parser always makes them, but a caller may remove them.
    HtmlNode* documentElement() const;
    HtmlNode* head() const;
    HtmlNode* body() const;

    // The whole document written back as HTML (see HtmlSerializer).
    QString toHtml() const;

    // The bytes of UTF-8 the document was read from: what it is converted to grows with them.
    qsizetype sourceBytes() const { return _sourceBytes; }
    // The bytes its tree takes.
    size_t treeBytes() const { return _arena->heldBytes(); }

private:
    static size_t budgetFor(std::string_view input);
    static HtmlDocument parseHtml(std::string_view input, bool xhtml);
    // The XML way alone, on a page whose declared entities are expanded.
    static std::optional<HtmlDocument> readXml(std::string_view page);
    // Gumbo's parse of `html`, or none when it needed more memory than `budget`.
    static std::optional<HtmlDocument> parseWithin(std::string_view html, size_t budget);

    HtmlDocument(std::unique_ptr<HtmlArena> arena, HtmlNode* root, qsizetype sourceBytes)
        : _arena(std::move(arena))
        , _root(root)
        , _sourceBytes(sourceBytes)
    {
    }
    // The nodes live in the arena; a document moved keeps them where they are.
    std::unique_ptr<HtmlArena> _arena;
    HtmlNode* _root;
    qsizetype _sourceBytes = 0;
};

} // namespace kestrine
