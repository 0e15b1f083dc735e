#pragma once

#include "core/html/html_node.h"

#include <string_view>

namespace kestrine {

class HtmlArena;

// Reads an XHTML page as XML (pugixml, which builds its tree some fifty times faster than gumbo)
// into the very tree that HTML's parser builds from the same page, or declines it: the page is then
// read by the HTML parser (HtmlDocument). It takes the page the way XHTML means it where HTML would
// read it otherwise: an element closed in its start tag ("<a/>", "<div/>") is empty, a CDATA section
// is text, "<br></br>" is one break (HtmlNestingGuard's `xhtml` reads such a page the same way when
// it falls to the HTML parser).
//
// Where HTML's tree builder would nest the elements otherwise than the XML does, the page is
// declined rather than rebuilt: a block inside a paragraph, an item inside an item, a link inside a
// link, anything in a table but its parts, a table inside a formatting element other than a link, a
// tag HTML treats specially (select, template, textarea, ...). What the builder adds is added the
// same way: the head when the page has none, a table's tbody and colgroup, the names and namespaces
// of SVG and MathML elements and attributes, the line break dropped after `<pre>`, white space after
// the body moved into it. Character references are read as HTML reads them (`&nbsp;`, `&#146;`,
// html_references; the entities the page declares itself are expanded before,
// html_declared_entities); controls and noncharacters are U+FFFD, as HTML's parser reads them.
//
// Declined too: a page that is not well formed, holds a reference without its ";", a processing
// instruction other than the XML declaration or a NUL, nests past `maxDepth` or gives an element
// more than `maxAttributes`. The XML parser's memory is held to `budget` (the page declined past
// it); when the system has no memory left for it, std::bad_alloc.
class HtmlXhtmlReader final {
public:
    HtmlXhtmlReader() = delete;

    // The page's tree, its nodes made in `arena`; none when the page is declined (what it made
    // before stays in the arena).
    static HtmlNode* read(HtmlArena& arena, std::string_view utf8, int maxDepth, int maxAttributes, size_t budget);
};

} // namespace kestrine
