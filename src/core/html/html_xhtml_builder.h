#pragma once

#include "core/html/html_node.h"

#include <pugixml.hpp>

#include <string_view>

namespace kestrine {

class HtmlArena;

namespace html_xhtml_builder {

// Builds from the XML tree of an XHTML page (`input`, as pugixml read it in place) the tree that
// HTML's parser builds from the page, in `arena`, or declines the page (none) where HTML's tree
// builder would nest it otherwise than the XML does (html_xhtml_nesting), where the page holds what
// HTML reads otherwise (a reference XML does not read whole, a comment HTML ends sooner, text
// outside the body), or where it nests past `maxDepth` or gives an element more than
// `maxAttributes`. What the tree builder adds is added the same way (HtmlXhtmlReader).
HtmlNode* build(
    HtmlArena& arena, const pugi::xml_document& document, std::string_view input, int maxDepth, int maxAttributes);

} // namespace html_xhtml_builder

} // namespace kestrine
