#pragma once

#include "core/html/html_node.h"

#include <gumbo.h>
#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace kestrine {

class HtmlArena;

// How HTML's tree builder nests the elements of an XHTML page, for the XHTML reader's builder
// (html_xhtml_builder), which reads the page's XML into the tree that builder makes or declines the
// page where it would nest it otherwise than the XML does. What the builder knows of each element
// comes from the table the nesting guard reads too (html_tree_rules).

// An element's name in ASCII lower case, gumbo's number for it and what the tree builder knows of it
// (html_rules), looked up once a page for each name: a name gumbo does not know has no rule of its
// own in gumbo's tree builder, which the reader builds the tree of.
struct XhtmlName {
    std::string lower;
    GumboTag tag = GUMBO_TAG_UNKNOWN;
    unsigned traits = 0;

    explicit XhtmlName(std::string_view written);
    XhtmlName() = default;

    bool is(unsigned trait) const { return (traits & trait) != 0; }
    bool is(GumboTag other) const { return tag == other; }
};

// Where in a table an element's children stand.
enum class XhtmlTable { None, Table, Section, Row, Columns };

// An element being read, with what HTML's tree builder would know of the elements open at it.
struct XhtmlFrame {
    pugi::xml_node xml;
    pugi::xml_node next;
    HtmlNode* node = nullptr;
    // Shared by every element of the name on the page (the builder makes one a page for each name).
    const XhtmlName* name = nullptr;
    HtmlNode::Namespace ns = HtmlNode::Namespace::Html;
    // Its children are read as HTML (an HTML element, or an SVG or MathML integration point).
    bool html = true;
    // A MathML text integration point (mi, mo, mn, ms, mtext).
    bool mathText = false;
    XhtmlTable table = XhtmlTable::None;
    // The tbody (rows) or colgroup (columns) the tree builder opens in a table for its parts.
    HtmlNode* implied = nullptr;
    bool impliedRows = false;
    // A pre's first child: a line break that starts it is dropped.
    bool dropsLineBreak = false;
    // Open elements the builder looks for: a paragraph in button scope, a link after the last
    // marker, an item the next item would close, a nobr, button or ruby in scope, a form.
    bool paragraph = false;
    bool link = false;
    bool listItem = false;
    bool definition = false;
    bool nobr = false;
    bool button = false;
    bool ruby = false;
    bool form = false;
    int formatting = 0;
    int depth = 0;
};

namespace html_xhtml_nesting {

// False where HTML's tree builder would close an open element for `frame`'s, or treats it otherwise
// than as an element in its parent.
bool allows(const XhtmlFrame& parent, const XhtmlFrame& frame);

// Places an element among a table's parts (`into` the table, its section or row), opening the
// tbody or colgroup the tree builder adds; false for anything else there.
bool placeInTable(HtmlArena& arena, XhtmlFrame& parent, const XhtmlName& name, HtmlNode*& into);

// What the new element's children see of the elements open at them.
void inherit(const XhtmlFrame& parent, XhtmlFrame& frame);

// An element of the name, as the HTML parser names it.
HtmlNode* element(HtmlArena& arena, const XhtmlName& name, HtmlNode::Namespace ns);

} // namespace html_xhtml_nesting

} // namespace kestrine
