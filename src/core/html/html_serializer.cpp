/*
 * Turns a node tree into markup by appending to one QString in document order. Both public calls
 * end in serializerWrite, which walks the tree and has serializerOpen write what comes before a
 * node's children and serializerClose the end tag after them. Whether an element is void or holds
 * raw text goes by its name, within the HTML namespace alone.
 */
#include "core/html/html_serializer.h"

#include "core/html/html_node.h"

#include <vector>

namespace kestrine {

namespace {

bool serializerIsVoid(const HtmlNode& element)
{
    // These are the names the rules table marks kVoid, save image; they are matched exactly, so in
    // lower case.
    static const QStringView names[] = { u"area", u"base", u"basefont", u"bgsound", u"br", u"col", u"embed", u"frame",
        u"hr", u"img", u"input", u"keygen", u"link", u"meta", u"param", u"source", u"track", u"wbr" };
    if (element.elementNamespace() != HtmlNode::Namespace::Html) {
        return false;
    }
    for (QStringView name : names) {
        if (element.name() == name) {
            return true;
        }
    }
    return false;
}

// Asked about a text's parent, because the same characters are escaped in a p and left alone in a
// script. A text with no parent counts as ordinary and is escaped.
bool serializerIsRawText(const HtmlNode* parent)
{
    // title and textarea are left out because the parser reads references in them, so their text
    // has to be escaped.
    static const QStringView names[]
        = { u"style", u"script", u"xmp", u"iframe", u"noembed", u"noframes", u"plaintext" };
    if (!parent || !parent->isElement() || parent->elementNamespace() != HtmlNode::Namespace::Html) {
        return false;
    }
    for (QStringView name : names) {
        if (parent->name() == name) {
            return true;
        }
    }
    return false;
}

// The text 1 < 2 becomes 1 &lt; 2, while in an attribute value it stays as it is. A double quote
// is the reverse, since serializerOpen ends the value with one.
void serializerEscape(QString& out, QStringView text, bool inAttribute)
{
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            out.append(QLatin1String("&amp;"));
            break;
        case 0x00A0:
            out.append(QLatin1String("&nbsp;"));
            break;
        case '"':
            out.append(inAttribute ? QLatin1String("&quot;") : QLatin1String("\""));
            break;
        case '<':
            out.append(inAttribute ? QLatin1String("<") : QLatin1String("&lt;"));
            break;
        case '>':
            out.append(inAttribute ? QLatin1String(">") : QLatin1String("&gt;"));
            break;
        default:
            out.append(c);
        }
    }
}

void serializerOpen(QString& out, const HtmlNode& node)
{
    switch (node.kind()) {
    case HtmlNode::Kind::Element: {
        out.append(QLatin1Char('<')).append(node.name());
        for (const HtmlAttribute& a : node.attributes()) {
            out.append(QLatin1Char(' ')).append(a.name).append(QLatin1String("=\""));
            serializerEscape(out, a.value, true);
            out.append(QLatin1Char('"'));
        }
        out.append(QLatin1Char('>'));
        // The parser drops one line feed right after these start tags; a text that begins with one
        // gets another so that it survives the next parse.
        const bool dropsNewline = node.is(u"pre") || node.is(u"textarea") || node.is(u"listing");
        if (dropsNewline && !node.children().empty() && node.children().front()->isText()
            && node.children().front()->text().startsWith(QLatin1Char('\n'))) {
            // A pre whose text is a line feed and x is written with two line feeds before the x;
            // the parser drops the first and keeps the second.
            out.append(QLatin1Char('\n'));
        }
        break;
    }
    case HtmlNode::Kind::Text:
        if (serializerIsRawText(node.parent())) {
            out.append(node.text());
        } else {
            serializerEscape(out, node.text(), false);
        }
        break;
    case HtmlNode::Kind::Comment:
        out.append(QLatin1String("<!--")).append(node.text()).append(QLatin1String("-->"));
        break;
    case HtmlNode::Kind::Doctype:
        out.append(QLatin1String("<!DOCTYPE ")).append(node.name()).append(QLatin1Char('>'));
        break;
    case HtmlNode::Kind::Document:
        break;
    }
}

void serializerClose(QString& out, const HtmlNode& node)
{
    if (node.isElement() && !serializerIsVoid(node)) {
        out.append(QLatin1String("</")).append(node.name()).append(QLatin1Char('>'));
    }
}

// Writes the node (when `withSelf`) and its subtree, without recursion.
QString serializerWrite(const HtmlNode& top, bool withSelf)
{
    QString out;
    if (withSelf) {
        serializerOpen(out, top);
    }
    if (!(top.isElement() && serializerIsVoid(top))) {
        // Each element open in the walk and the child written next in it (none once all are).
        std::vector<std::pair<const HtmlNode*, const HtmlNode*>> stack { { &top, top.firstChild() } };
        while (!stack.empty()) {
            // Both names refer into the vector, so next has to be moved on before the emplace_back
            // below, which may reallocate and leave them dangling.
            auto& [node, next] = stack.back();
            if (!next) {
                const HtmlNode* done = node;
                stack.pop_back();
                // The starting node's end tag is left to the withSelf step after the loop, so
                // serializeChildren writes none.
                if (done != &top) {
                    serializerClose(out, *done);
                }
                continue;
            }
            const HtmlNode* child = next;
            next = child->nextSibling();
            serializerOpen(out, *child);
            if (child->isElement() && !serializerIsVoid(*child)) {
                stack.emplace_back(child, child->firstChild());
            }
        }
    }
    if (withSelf) {
        serializerClose(out, top);
    }
    return out;
}

} // namespace

QString HtmlSerializer::serialize(const HtmlNode& node)
{
    return serializerWrite(node, node.kind() != HtmlNode::Kind::Document);
}

QString HtmlSerializer::serializeChildren(const HtmlNode& node)
{
    // Texts still ask their real parent, so the children of a script come out unescaped here too.
    return serializerWrite(node, false);
}

} // namespace kestrine
