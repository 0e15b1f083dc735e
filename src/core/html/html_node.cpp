/*
 * Reads and edits a parsed page's tree by following the parent, child and sibling links that its
 * nodes share. Strings given to the setters are copied into the document's arena first, so nodes
 * hold views of characters that outlive the caller's. The EPUB answer is worked out for a whole
 * tree in one walk and kept in each element. Taking a node out changes links and frees nothing.
 */
#include "core/html/html_node.h"

#include "core/html/html_arena.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace kestrine {

size_t HtmlNode::Children::size() const
{
    size_t count = 0;
    for (const HtmlNode* child = _parent->_first; child; child = child->_next) {
        ++count;
    }
    return count;
}

bool HtmlNode::inEpubNamespace() const
{
    if (_kind != Kind::Element) {
        return false;
    }
    // Unknown means no walk has reached this element yet. The walk starts at the root because an
    // ancestor's declaration may bind the prefix, and it sets every element on its way, not just
    // this one.
    if (_epubName == EpubName::Unknown) {
        const HtmlNode* top = this;
        while (top->_parent) {
            top = top->_parent;
        }
        findEpubNames(*top);
    }
    return _epubName == EpubName::Inside;
}

void HtmlNode::findEpubNames(const HtmlNode& top)
{
    static constexpr QStringView kEpub = u"http://www.idpf.org/2007/ops";
    // For each prefix ("" the default namespace), whether the declarations open now bind it to EPUB's
    // namespace, the nearest last; and the prefixes in the order they were declared, which an
    // element's end takes back down to where they stood at its start.
    QHash<QStringView, std::vector<bool>> bound;
    std::vector<QStringView> declared;
    // One entry for each node entered and not yet left: how many declarations were open before its
    // own.
    std::vector<size_t> open;
    const auto enter = [&](const HtmlNode& node) {
        // Pushed for texts and comments too, since leave() pops one entry for whatever node it
        // ends.
        open.push_back(declared.size());
        if (node._kind != Kind::Element) {
            return;
        }
        for (const HtmlAttribute& attribute : node.attributes()) {
            QStringView prefix;
            if (attribute.name.startsWith(u"xmlns:")) {
                prefix = attribute.name.sliced(6);
            } else if (attribute.name != u"xmlns") {
                continue;
            }
            bound[prefix].push_back(attribute.value == kEpub);
            declared.push_back(prefix);
        }
        const QStringView name = *node._name;
        const qsizetype colon = name.indexOf(u':');
        const QStringView prefix = colon < 0 ? QStringView() : name.first(colon);
        // For "ops:case" the colon is at 3 and the prefix is "ops"; "case" looks up the null
        // prefix that a plain xmlns declares. The list can be there but empty, once the element
        // that declared the prefix has been left. A nearer declaration that binds "epub" to
        // something else gives false and wins over the fallback.
        const auto binding = bound.constFind(prefix);
        const bool inside = binding != bound.constEnd() && !binding->empty() ? binding->back() : prefix == u"epub";
        node._epubName = inside && node._namespace == Namespace::Html ? EpubName::Inside : EpubName::Outside;
    };
    const auto leave = [&] {
        // Undone last first, so each prefix loses its own newest binding. An element entered with
        // 1 declaration open that adds 2 goes from 3 back to 1.
        while (declared.size() > open.back()) {
            bound[declared.back()].pop_back();
            declared.pop_back();
        }
        open.pop_back();
    };
    // Depth first along the links, without a stack of calls: trees of any depth.
    const HtmlNode* node = &top;
    enter(top);
    const HtmlNode* next = top._first;
    for (;;) {
        if (next) {
            enter(*next);
            node = next;
            next = node->_first;
            continue;
        }
        // No child is left to enter, so the node ends. Its sibling comes next with the parent as
        // the current node; without a sibling the next turn ends the parent.
        leave();
        if (node == &top) {
            return;
        }
        next = node->_next;
        node = node->_parent;
    }
}

void HtmlNode::setText(QStringView text)
{
    // Copied before the old text is let go, so `text` may be a view of this node's own text.
    const QStringView kept = _arena->copy(text);
    _text = kept.data();
    _textSize = kept.size();
}

const HtmlAttribute* HtmlNode::findAttribute(QStringView name) const
{
    for (const HtmlAttribute& a : attributes()) {
        if (a.name == name) {
            return &a;
        }
    }
    return nullptr;
}

std::optional<QString> HtmlNode::attribute(QStringView name) const
{
    // A present attribute with an empty value gives an empty string, a missing one gives nullopt.
    if (const HtmlAttribute* found = findAttribute(name)) {
        return found->value.toString();
    }
    return std::nullopt;
}

QString HtmlNode::attributeOr(QStringView name, const QString& fallback) const
{
    if (const HtmlAttribute* found = findAttribute(name)) {
        return found->value.toString();
    }
    return fallback;
}

void HtmlNode::setAttribute(QStringView name, QStringView value)
{
    const QStringView kept = _arena->copy(value);
    for (HtmlAttribute& a : std::span(_attributes, _attributeCount)) {
        if (a.name == name) {
            a.value = kept;
            return;
        }
    }
    addAttribute({ _arena->copy(name), kept });
}

void HtmlNode::removeAttribute(QStringView name)
{
    const auto all = std::span(_attributes, _attributeCount);
    // The kept attributes move down in order and the capacity stays, so a later add reuses the
    // room.
    _attributeCount = quint32(std::remove_if(all.begin(), all.end(), [name](const HtmlAttribute& a) {
        return a.name == name;
    }) - all.begin());
}

void HtmlNode::reserveAttributes(size_t count)
{
    if (count <= _attributeCapacity) {
        return;
    }
    // Grown twofold: what a larger array leaves behind stays in the arena until the document goes.
    const size_t capacity = std::max<size_t>(count, 2 * size_t(_attributeCapacity));
    // Adding one at a time gives capacities of 1, 2, 4 and 8. Pointers taken from findAttribute
    // before this still read the old array and miss later changes.
    HtmlAttribute* grown = _arena->allocate<HtmlAttribute>(capacity);
    std::copy(_attributes, _attributes + _attributeCount, grown);
    _attributes = grown;
    _attributeCapacity = quint32(capacity);
}

std::vector<HtmlNode*> HtmlNode::elementChildren() const
{
    std::vector<HtmlNode*> result;
    for (HtmlNode* child = _first; child; child = child->_next) {
        if (child->isElement()) {
            result.push_back(child);
        }
    }
    return result;
}

void HtmlNode::remove()
{
    // A node without a parent is out already, so removing it twice does nothing.
    if (!_parent) {
        return;
    }
    (_prev ? _prev->_next : _parent->_first) = _next;
    (_next ? _next->_prev : _parent->_last) = _prev;
    // The links to its own children stay, so the subtree leaves in one piece.
    _parent = nullptr;
    _prev = nullptr;
    _next = nullptr;
}

void HtmlNode::removeAll(const std::vector<HtmlNode*>& nodes)
{
    // Each one is unlinked where it stands: the siblings around it are joined, whatever else goes.
    for (HtmlNode* node : nodes) {
        node->remove();
    }
}

QString HtmlNode::textContent() const
{
    // The first walk adds up the sizes so that the second appends into a string reserved once.
    qsizetype size = 0;
    forEachDescendant([&size](const HtmlNode& node) {
        if (node.isText()) {
            size += node._textSize;
        }
    });
    QString result;
    result.reserve(size);
    forEachDescendant([&result](const HtmlNode& node) {
        if (node.isText()) {
            result.append(node.text());
        }
    });
    return result;
}

} // namespace kestrine
