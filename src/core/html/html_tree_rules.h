#pragma once

#include <string>
#include <string_view>

namespace kestrine::html_rules {

// What HTML's tree builder knows of an element by its (lower-case) name: the one table that both
// the nesting guard, which models the builder before gumbo reads a page, and the XHTML reader,
// which builds the builder's tree from the XML or declines the page, read, so that they agree on
// how HTML nests a page. The standard's own sets, and the few this toolkit adds (marked so).
enum Trait : unsigned {
    // No content and no end tag.
    kVoid = 1u << 0,
    // The standard's "special" category.
    kSpecial = 1u << 1,
    // Limits the default scope ("has an element in scope").
    kScopeBoundary = 1u << 2,
    // Limits the table scope.
    kTableScopeBoundary = 1u << 3,
    // Puts a marker on the list of active formatting elements.
    kMarker = 1u << 4,
    kFormatting = 1u << 5,
    // A start tag that closes an open paragraph (in button scope) first.
    kClosesParagraph = 1u << 6,
    // The same but in quirks mode (a table): the guard, unsure, keeps the paragraph in mind; the
    // XHTML reader declines a page that holds one in a paragraph.
    kClosesParagraphUnlessQuirks = 1u << 7,
    // An end tag closed by the "in scope" rule (the others stop at any special element).
    kScopedEnd = 1u << 8,
    // A start tag that leaves foreign content (svg, math) for HTML.
    kBreakout = 1u << 9,
    // The same with a color, face or size attribute (font).
    kBreakoutWithAttributes = 1u << 10,
    // Content read as text: raw text (script, style, ...), and escapable raw text, whose references
    // are read (title, textarea).
    kRawText = 1u << 11,
    kEscapableRawText = 1u << 12,
    // The parts of a table.
    kTablePart = 1u << 13,
    kHeading = 1u << 14,
    // Closed by the end tags the tree builder implies (before a ruby's parts, say).
    kImpliedEnd = 1u << 15,
    // Taken in the head.
    kInHead = 1u << 16,
    // Special, yet the open item (li, dd, dt) that the next item closes is found past it.
    kKeepsItemsOpen = 1u << 17,
    kRubyPart = 1u << 18,
    // The tree builder does not simply put it into its parent: it merges, ignores or moves it, or
    // reads on in another mode (html, body, select, template, textarea, ...). The XHTML reader
    // declines a page that holds one in its body.
    kBuiltApart = 1u << 19,
};

// The traits of an element's name (lower case); 0 for a name the tree builder has no rule for.
unsigned traits(std::string_view name);

// The standard's ASCII white space.
bool isSpace(char c);
bool isAlpha(char c);
// ASCII lower case.
char lower(char c);
std::string lower(std::string_view name);

} // namespace kestrine::html_rules
