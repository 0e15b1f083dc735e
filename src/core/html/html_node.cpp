#include "core/html/html_node.h"

#include "core/html/html_arena.h"

#include <algorithm>

namespace kestrine {

size_t HtmlNode::Children::size() const
{
    size_t count = 0;
    for (const HtmlNode* child = _parent->_first; child; child = child->_next) {
        ++count;
    }
    return count;
}

void HtmlNode::setText(QStringView text)
{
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
    if (!_parent) {
        return;
    }
    (_prev ? _prev->_next : _parent->_first) = _next;
    (_next ? _next->_prev : _parent->_last) = _prev;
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
