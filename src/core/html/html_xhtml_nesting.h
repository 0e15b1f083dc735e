#pragma once

#include "core/html/html_arena.h"
#include "core/html/html_node.h"
#include "core/html/html_tree_rules.h"

#include <gumbo.h>
#include <pugixml.hpp>

#include <string>
#include <string_view>

namespace kestrine {

// How HTML's tree builder nests the elements of an XHTML page, for the XHTML reader's builder
// (html_xhtml_builder), which reads the page's XML into the tree that builder makes or declines the
// page where it would nest it otherwise than the XML does. What the builder knows of each element
// comes from the table the nesting guard reads too (html_tree_rules).

// Open elements the tree builder looks for, as flags of XhtmlFrame::open: a paragraph in button
// scope, a link after the last marker, an item the next item would close, a nobr, button or ruby in
// scope, a form.
enum XhtmlOpen : unsigned {
    kOpenParagraph = 1u << 0,
    kOpenLink = 1u << 1,
    kOpenListItem = 1u << 2,
    kOpenDefinition = 1u << 3,
    kOpenNobr = 1u << 4,
    kOpenButton = 1u << 5,
    kOpenRuby = 1u << 6,
    kOpenForm = 1u << 7,
};

// Where in a table an element's children stand.
enum class XhtmlTable { None, Table, Section, Row, Columns };

// An element's name in ASCII lower case, gumbo's number for it and what the tree builder knows of it
// (html_rules), looked up once a page for each name: a name gumbo does not know has no rule of its
// own in gumbo's tree builder, which the reader builds the tree of.
//
// What an HTML element of the name means to the elements open at it is worked out here too, once,
// so that opening one merges a few masks where it weighed a dozen rules.
struct XhtmlName {
    std::string lower;
    GumboTag tag = GUMBO_TAG_UNKNOWN;
    unsigned traits = 0;
    // The shared name (html_names::knownTagName) of an HTML element gumbo knows; none for another.
    const QString* htmlName = nullptr;
    // The open elements (XhtmlOpen) its children see: those of its parent's it keeps, and those it
    // adds.
    unsigned keepsOpen = 0;
    unsigned opens = 0;
    // The open elements the tree builder would close for it (a paragraph for a div, an item for
    // the next item).
    unsigned closesOpen = 0;
    // It needs the rules allows() weighs one by one (a heading, a table or its part, a formatting
    // element, ...); the others are decided by closesOpen alone.
    bool weighed = false;
    // Its children stand there in a table.
    XhtmlTable table = XhtmlTable::None;
    bool dropsLineBreak = false;

    explicit XhtmlName(std::string_view written);
    XhtmlName() = default;

    bool is(unsigned trait) const { return (traits & trait) != 0; }
    bool is(GumboTag other) const { return tag == other; }
};

// An element being read, with what HTML's tree builder would know of the elements open at it.
struct XhtmlFrame {
    // Made with its first child, the next the builder reads (a frame's node copied is cheap, one
    // made empty costs a call into pugixml).
    explicit XhtmlFrame(pugi::xml_node first)
        : next(first)
    {
    }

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
    // The open elements the builder looks for (XhtmlOpen).
    unsigned open = 0;
    int formatting = 0;
    int depth = 0;

    bool has(XhtmlOpen element) const { return (open & element) != 0; }
};

namespace html_xhtml_nesting {

// allows() for an element whose name is weighed.
bool allowsWeighed(const XhtmlFrame& parent, const XhtmlFrame& frame);

// False where HTML's tree builder would close an open element for `frame`'s, or treats it otherwise
// than as an element in its parent.
inline bool allows(const XhtmlFrame& parent, const XhtmlFrame& frame)
{
    const XhtmlName& name = *frame.name;
    return (parent.open & name.closesOpen) == 0 && (!name.weighed || allowsWeighed(parent, frame));
}

// Places an element among a table's parts (`into` the table, its section or row), opening the
// tbody or colgroup the tree builder adds; false for anything else there.
bool placeInTable(HtmlArena& arena, XhtmlFrame& parent, const XhtmlName& name, HtmlNode*& into);

// What the new element's children see of the elements open at them, for a foreign element.
void inheritForeign(const XhtmlFrame& parent, XhtmlFrame& frame);

// What the new element's children see of the elements open at them.
inline void inherit(const XhtmlFrame& parent, XhtmlFrame& frame)
{
    if (frame.ns != HtmlNode::Namespace::Html) {
        inheritForeign(parent, frame);
        return;
    }
    const XhtmlName& name = *frame.name;
    frame.html = true;
    frame.open = (parent.open & name.keepsOpen) | name.opens;
    frame.formatting
        = name.is(html_rules::kMarker) ? 0 : parent.formatting + (name.is(html_rules::kFormatting) ? 1 : 0);
    frame.dropsLineBreak = name.dropsLineBreak;
    frame.table = name.table;
}

// element() for a name that is not an HTML element gumbo knows.
HtmlNode* elementNamed(HtmlArena& arena, const XhtmlName& name, HtmlNode::Namespace ns);

// An element of the name, as the HTML parser names it.
inline HtmlNode* element(HtmlArena& arena, const XhtmlName& name, HtmlNode::Namespace ns)
{
    if (ns == HtmlNode::Namespace::Html && name.htmlName) {
        return arena.element(*name.htmlName, ns);
    }
    return elementNamed(arena, name, ns);
}

} // namespace html_xhtml_nesting

} // namespace kestrine
