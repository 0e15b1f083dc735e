#pragma once

#include <QString>

namespace kestrine {

class HtmlNode;

// Writes a tree back as HTML the way browsers serialise a document: attributes in their order with
// their current values, texts and attribute values escaped, raw-text elements (script, style, ...)
// written as they are, void elements without an end tag. Parsing the result gives the same tree.
class HtmlSerializer final {
public:
    HtmlSerializer() = delete;
    // The node itself and everything below it; for the document node, its children.
    static QString serialize(const HtmlNode& node);
    // Only what is below the node.
    static QString serializeChildren(const HtmlNode& node);
};

} // namespace kestrine
