#pragma once

#include "core/html/html_node.h"

#include <QString>

#include <string_view>

namespace kestrine::html_names {

// The name an element takes in our tree, as HTML's parser gives it from the name written in the
// page: a known HTML element's shared lower-case name, an SVG element's camel case (foreignObject,
// clipPath), any other name in lower case.
QString elementName(std::string_view written, HtmlNode::Namespace ns);
// The shared name of an HTML element gumbo knows, by gumbo's number for it (GumboTag).
const QString& knownTagName(int gumboTag);
// Gumbo's number for a name that is one of those shared names itself (not merely equal to one, as
// the name of an SVG element may be), or -1: what an element is can then be looked up by number.
int knownTagNumber(const QString& name);
// How many there are (their numbers go from 0).
int knownTagCount();

// The name of an attribute (already in ASCII lower case) of an SVG or MathML element, as HTML's
// parser adjusts it: SVG's and MathML's camel case (viewBox, definitionURL) and the local names of
// the XLink, XML and XMLNS attributes (xlink:href is "href").
std::string_view foreignAttributeName(std::string_view lower, HtmlNode::Namespace ns);

} // namespace kestrine::html_names
