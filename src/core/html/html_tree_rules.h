#pragma once

#include <string_view>
#include <unordered_set>

namespace kestrine::html_rules {

// The HTML standard's sets of element names (lower case), as its tree builder uses them; read by
// the nesting guard and by the XHTML reader, which both follow how that builder nests a page.
using NameSet = std::unordered_set<std::string_view>;

const NameSet& voidElements();
const NameSet& special();
// What limits the default scope ("has an element in scope").
const NameSet& scopeBoundaries();
// What puts a marker on the list of active formatting elements.
const NameSet& markers();
const NameSet& formatting();
// Start tags that close an open paragraph (in button scope) first. "table" does too, but not in
// quirks mode, so it is left out.
const NameSet& closesParagraph();
// End tags closed by the "in scope" rule (the others stop at any special element).
const NameSet& scopedEnd();
// Start tags that leave foreign content (svg, math) for HTML.
const NameSet& breakout();

bool isHeading(std::string_view name);
// The standard's ASCII white space.
bool isSpace(char c);
bool isAlpha(char c);
char lower(char c);

} // namespace kestrine::html_rules
