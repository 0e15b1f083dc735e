#include "core/html/html_node.h"

#include <algorithm>
#include <unordered_set>

namespace kestrine {

HtmlNode::HtmlNode(Kind kind, QString nameOrText)
    : _kind(kind)
{
    if (kind == Kind::Element || kind == Kind::Doctype) {
        _name = std::move(nameOrText);
    } else {
        _text = std::move(nameOrText);
    }
}

HtmlNode::~HtmlNode()
{
    // Children are moved out to a flat list before they die, so no destructor recurses deeply.
    std::vector<std::unique_ptr<HtmlNode>> pending = std::move(_children);
    while (!pending.empty()) {
        std::unique_ptr<HtmlNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->_children) {
            pending.push_back(std::move(child));
        }
        node->_children.clear();
    }
}

std::optional<QString> HtmlNode::attribute(QStringView name) const
{
    for (const HtmlAttribute& a : _attributes) {
        if (a.name == name) {
            return a.value;
        }
    }
    return std::nullopt;
}

QString HtmlNode::attributeOr(QStringView name, const QString& fallback) const
{
    for (const HtmlAttribute& a : _attributes) {
        if (a.name == name) {
            return a.value;
        }
    }
    return fallback;
}

void HtmlNode::setAttribute(const QString& name, const QString& value)
{
    for (HtmlAttribute& a : _attributes) {
        if (a.name == name) {
            a.value = value;
            return;
        }
    }
    _attributes.push_back({ name, value });
}

void HtmlNode::removeAttribute(QStringView name)
{
    std::erase_if(_attributes, [name](const HtmlAttribute& a) { return a.name == name; });
}

std::vector<HtmlNode*> HtmlNode::elementChildren() const
{
    std::vector<HtmlNode*> result;
    for (const auto& child : _children) {
        if (child->isElement()) {
            result.push_back(child.get());
        }
    }
    return result;
}

HtmlNode* HtmlNode::appendChild(std::unique_ptr<HtmlNode> child)
{
    child->_parent = this;
    _children.push_back(std::move(child));
    return _children.back().get();
}

std::unique_ptr<HtmlNode> HtmlNode::remove()
{
    if (!_parent) {
        return {};
    }
    auto& siblings = _parent->_children;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& c) { return c.get() == this; });
    std::unique_ptr<HtmlNode> self = std::move(*it);
    siblings.erase(it);
    _parent = nullptr;
    return self;
}

void HtmlNode::removeAll(const std::vector<HtmlNode*>& nodes)
{
    const std::unordered_set<const HtmlNode*> doomed(nodes.begin(), nodes.end());
    std::unordered_set<const HtmlNode*> seen;
    std::vector<HtmlNode*> parents;
    for (const HtmlNode* node : nodes) {
        if (node->_parent && seen.insert(node->_parent).second) {
            parents.push_back(node->_parent);
        }
    }
    // Kept alive until every parent is done: a removed node may be the parent of another.
    std::vector<std::unique_ptr<HtmlNode>> removed;
    for (HtmlNode* parent : parents) {
        auto& children = parent->_children;
        size_t kept = 0;
        for (size_t i = 0; i < children.size(); ++i) {
            if (doomed.contains(children[i].get())) {
                children[i]->_parent = nullptr;
                removed.push_back(std::move(children[i]));
            } else if (kept++ != i) {
                children[kept - 1] = std::move(children[i]);
            }
        }
        children.erase(children.begin() + std::ptrdiff_t(kept), children.end());
    }
}

QString HtmlNode::textContent() const
{
    QString result;
    forEachDescendant([&result](const HtmlNode& node) {
        if (node.isText()) {
            result.append(node.text());
        }
    });
    return result;
}

} // namespace kestrine
