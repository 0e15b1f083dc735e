#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace kestrine {

struct HtmlAttribute {
    QString name;
    QString value;
};

// One node of a parsed HTML document: the document itself, its doctype, an element, a text or a
// comment. Element names and attribute names are lower case for HTML elements (SVG keeps its own
// camel case, as the parser adjusts it); texts are decoded (no entities left). A node owns its
// children; trees of any depth are destroyed without recursion.
class HtmlNode final {
public:
    enum class Kind { Document, Doctype, Element, Text, Comment };
    enum class Namespace { Html, Svg, MathMl };

    HtmlNode(Kind kind, QString nameOrText);
    ~HtmlNode();
    HtmlNode(const HtmlNode&) = delete;
    HtmlNode& operator=(const HtmlNode&) = delete;

    Kind kind() const { return _kind; }
    bool isElement() const { return _kind == Kind::Element; }
    bool isText() const { return _kind == Kind::Text; }
    // True for an HTML element of this (lower-case) name.
    bool is(QStringView name) const { return _kind == Kind::Element && _name == name; }

    // The local name of an element (the doctype's name for a doctype); empty for other nodes.
    const QString& name() const { return _name; }
    Namespace elementNamespace() const { return _namespace; }
    void setElementNamespace(Namespace ns) { _namespace = ns; }
    // The data of a text or comment node.
    const QString& text() const { return _text; }
    void setText(QString text) { _text = std::move(text); }

    const std::vector<HtmlAttribute>& attributes() const { return _attributes; }
    std::optional<QString> attribute(QStringView name) const;
    // The attribute's value, or "" when it is missing.
    QString attributeOr(QStringView name, const QString& fallback = {}) const;
    // Changes the value in place (keeping the attribute's position), or adds the attribute at the end.
    void setAttribute(const QString& name, const QString& value);
    void removeAttribute(QStringView name);

    HtmlNode* parent() const { return _parent; }
    const std::vector<std::unique_ptr<HtmlNode>>& children() const { return _children; }
    std::vector<HtmlNode*> elementChildren() const;
    HtmlNode* appendChild(std::unique_ptr<HtmlNode> child);
    // Room for this many children and attributes, for a parser that knows how many come.
    void reserve(size_t children, size_t attributes)
    {
        _children.reserve(children);
        _attributes.reserve(attributes);
    }
    // Takes this node out of its parent and hands it to the caller (empty when it has no parent).
    std::unique_ptr<HtmlNode> remove();
    // Takes all these nodes out of their parents and destroys them, in one pass over each parent's
    // children (removing many siblings one by one costs the square of their number). Nodes may lie
    // inside one another; one without a parent is left alone.
    static void removeAll(const std::vector<HtmlNode*>& nodes);

    // The texts of all text nodes below this one, in document order, joined without separators.
    QString textContent() const;

    // Visits every node below this one in document order (pre-order), without recursion. The
    // visitor must not add or remove nodes; one that returns bool stops the walk by returning false.
    template <class Visit> void forEachDescendant(Visit&& visit) const;

private:
    Kind _kind;
    Namespace _namespace = Namespace::Html;
    QString _name;
    QString _text;
    std::vector<HtmlAttribute> _attributes;
    HtmlNode* _parent = nullptr;
    std::vector<std::unique_ptr<HtmlNode>> _children;
};

template <class Visit> void HtmlNode::forEachDescendant(Visit&& visit) const
{
    // An explicit stack of (node, next child index) keeps deep trees off the call stack.
    std::vector<std::pair<const HtmlNode*, size_t>> stack;
    stack.emplace_back(this, 0);
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next >= node->_children.size()) {
            stack.pop_back();
            continue;
        }
        const HtmlNode* child = node->_children[next++].get();
        if constexpr (std::is_same_v<decltype(visit(*child)), bool>) {
            if (!visit(*child)) {
                return;
            }
        } else {
            visit(*child);
        }
        if (!child->_children.empty()) {
            stack.emplace_back(child, 0);
        }
    }
}

} // namespace kestrine
