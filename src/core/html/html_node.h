#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kestrine {

class HtmlArena;

// An attribute of an element. Its name and value live as long as the element's document.
struct HtmlAttribute {
    QStringView name;
    QStringView value;
};

// One node of a parsed HTML document: the document itself, its doctype, an element, a text or a
// comment. Element names and attribute names are lower case for HTML elements (SVG keeps its own
// camel case, as the parser adjusts it); texts are decoded (no entities left).
//
// Nodes, their texts and their attributes live in their document's arena (HtmlArena) and go with
// it: a node taken out of the tree is only no longer part of it. Children are a list of siblings,
// and every walk over the tree follows the links without recursion, so trees of any depth are
// walked and freed without touching the stack.
class HtmlNode final {
public:
    enum class Kind : quint8 { Document, Doctype, Element, Text, Comment };
    enum class Namespace : quint8 { Html, Svg, MathMl };

    // A node's children in order, walked as pointers (`for (const HtmlNode* child : children())`).
    class Children final {
    public:
        class iterator final {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = HtmlNode*;
            using difference_type = std::ptrdiff_t;
            using pointer = HtmlNode* const*;
            using reference = HtmlNode*;

            iterator() = default;
            explicit iterator(HtmlNode* node)
                : _node(node)
            {
            }
            HtmlNode* operator*() const { return _node; }
            iterator& operator++()
            {
                _node = _node->_next;
                return *this;
            }
            iterator operator++(int)
            {
                iterator before = *this;
                _node = _node->_next;
                return before;
            }
            bool operator==(const iterator& other) const = default;

        private:
            HtmlNode* _node = nullptr;
        };

        explicit Children(const HtmlNode& parent)
            : _parent(&parent)
        {
        }
        iterator begin() const { return iterator(_parent->_first); }
        iterator end() const { return iterator(); }
        bool empty() const { return _parent->_first == nullptr; }
        HtmlNode* front() const { return _parent->_first; }
        HtmlNode* back() const { return _parent->_last; }
        // Counts them: a walk over the list.
        size_t size() const;

    private:
        const HtmlNode* _parent;
    };

    HtmlNode(const HtmlNode&) = delete;
    HtmlNode& operator=(const HtmlNode&) = delete;

    Kind kind() const { return _kind; }
    bool isElement() const { return _kind == Kind::Element; }
    bool isText() const { return _kind == Kind::Text; }
    // True for an HTML element of this (lower-case) name.
    bool is(QStringView name) const { return _kind == Kind::Element && *_name == name; }

    // The local name of an element (the doctype's name for a doctype); empty for other nodes.
    const QString& name() const { return *_name; }
    Namespace elementNamespace() const { return _namespace; }
    void setElementNamespace(Namespace ns) { _namespace = ns; }
    // Whether an HTML element's name is in EPUB's namespace ("http://www.idpf.org/2007/ops") as the
    // page's declarations bind it: the prefix of its name ("ops" of "ops:case", none of "case") bound
    // by the nearest xmlns:prefix (xmlns) attribute of the element or an ancestor, as an XML reader
    // binds it; "epub" bound by none is EPUB's, as reading systems take it. Both parsers keep the
    // declarations as attributes, so the answer is the same whichever read the page (a page that is
    // not well formed too). Worked out for the whole tree when an element of it is first asked:
    // every question after costs nothing (a node added to the tree later is worked out anew).
    bool inEpubNamespace() const;
    // The data of a text or comment node, which lives as long as the document.
    QStringView text() const { return QStringView(_text, _textSize); }
    void setText(QStringView text);

    std::span<const HtmlAttribute> attributes() const { return { _attributes, _attributeCount }; }
    // The attribute of this name, or none; it lives as long as the document.
    const HtmlAttribute* findAttribute(QStringView name) const;
    std::optional<QString> attribute(QStringView name) const;
    // The attribute's value, or "" when it is missing.
    QString attributeOr(QStringView name, const QString& fallback = {}) const;
    // Changes the value in place (keeping the attribute's position), or adds the attribute at the end.
    void setAttribute(QStringView name, QStringView value);
    void removeAttribute(QStringView name);
    // Room for this many attributes, for a parser that knows how many come.
    void reserveAttributes(size_t count);
    // Adds an attribute at the end, for a parser: its name and value live in the document's arena
    // already, and no other attribute of the element has its name.
    void addAttribute(HtmlAttribute kept)
    {
        reserveAttributes(_attributeCount + 1);
        _attributes[_attributeCount++] = kept;
    }

    HtmlNode* parent() const { return _parent; }
    Children children() const { return Children(*this); }
    HtmlNode* firstChild() const { return _first; }
    HtmlNode* lastChild() const { return _last; }
    HtmlNode* nextSibling() const { return _next; }
    HtmlNode* previousSibling() const { return _prev; }
    std::vector<HtmlNode*> elementChildren() const;
    // Adds a node of the same document that has no parent as the last child.
    HtmlNode* appendChild(HtmlNode* child)
    {
        child->_parent = this;
        child->_prev = _last;
        child->_next = nullptr;
        (_last ? _last->_next : _first) = child;
        _last = child;
        return child;
    }
    // Takes this node (and all below it) out of the tree.
    void remove();
    // Takes all these nodes out of the tree. Nodes may lie inside one another.
    static void removeAll(const std::vector<HtmlNode*>& nodes);

    // The texts of all text nodes below this one, in document order, joined without separators.
    QString textContent() const;

    // Visits every node below this one in document order (pre-order), without recursion. The
    // visitor must not add or remove nodes; one that returns bool stops the walk by returning false.
    template <class Visit> void forEachDescendant(Visit&& visit) const;

private:
    friend class HtmlArena;

    HtmlNode(HtmlArena& arena, Kind kind, const QString& name)
        : _arena(&arena)
        , _name(&name)
        , _kind(kind)
    {
    }

    HtmlArena* _arena;
    const QString* _name;
    const QChar* _text = nullptr;
    qsizetype _textSize = 0;
    HtmlAttribute* _attributes = nullptr;
    quint32 _attributeCount = 0;
    quint32 _attributeCapacity = 0;
    HtmlNode* _parent = nullptr;
    HtmlNode* _first = nullptr;
    HtmlNode* _last = nullptr;
    HtmlNode* _next = nullptr;
    HtmlNode* _prev = nullptr;
    Kind _kind;
    Namespace _namespace = Namespace::Html;
    // inEpubNamespace, once worked out.
    enum class EpubName : quint8 { Unknown, Outside, Inside };
    mutable EpubName _epubName = EpubName::Unknown;

    static void findEpubNames(const HtmlNode& top);
};

template <class Visit> void HtmlNode::forEachDescendant(Visit&& visit) const
{
    // The links to the first child, the next sibling and the parent give the order without a stack.
    const HtmlNode* node = _first;
    while (node) {
        if constexpr (std::is_same_v<decltype(visit(*node)), bool>) {
            if (!visit(*node)) {
                return;
            }
        } else {
            visit(*node);
        }
        if (node->_first) {
            node = node->_first;
            continue;
        }
        while (!node->_next) {
            node = node->_parent;
            if (node == this || !node) {
                return;
            }
        }
        node = node->_next;
    }
}

} // namespace kestrine
