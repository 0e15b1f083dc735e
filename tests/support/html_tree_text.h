#pragma once

// A parsed tree as text, for tests and fuzz targets that compare two trees node for node: one line a
// node, indented by its depth, each element with its namespace and attributes in order.

#include "core/html/html_node.h"

#include <QString>

namespace kestrine::test {

inline QString htmlTreeText(const HtmlNode& node, int depth = 0)
{
    QString line = QString(depth * 2, QLatin1Char(' '));
    switch (node.kind()) {
    case HtmlNode::Kind::Document:
        line += QStringLiteral("#document");
        break;
    case HtmlNode::Kind::Doctype:
        line += QStringLiteral("<!DOCTYPE ") + node.name() + QLatin1Char('>');
        break;
    case HtmlNode::Kind::Element:
        line += QLatin1Char('<') + node.name() + QStringLiteral(" ns=") + QString::number(int(node.elementNamespace()));
        for (const HtmlAttribute& attribute : node.attributes()) {
            line += QLatin1Char(' ');
            line += attribute.name;
            line += QStringLiteral("=\"");
            line += attribute.value;
            line += QLatin1Char('"');
        }
        line += QLatin1Char('>');
        break;
    case HtmlNode::Kind::Text:
        line += QLatin1Char('"');
        line += node.text();
        line += QLatin1Char('"');
        break;
    case HtmlNode::Kind::Comment:
        line += QStringLiteral("<!--");
        line += node.text();
        line += QStringLiteral("-->");
        break;
    }
    line += QLatin1Char('\n');
    for (const auto& child : node.children()) {
        line += htmlTreeText(*child, depth + 1);
    }
    return line;
}

} // namespace kestrine::test
