#include "core/html/html_xhtml_builder.h"

#include "core/html/html_arena.h"
#include "core/html/html_names.h"
#include "core/html/html_references.h"
#include "core/html/html_tree_rules.h"
#include "core/html/html_xhtml_nesting.h"

#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrine::html_xhtml_builder {

namespace {

using Ns = HtmlNode::Namespace;
namespace rules = html_rules;
namespace nesting = html_xhtml_nesting;
constexpr size_t npos = std::string_view::npos;

QString xhtmlString(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

bool xhtmlIsBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), html_rules::isSpace);
}

class XhtmlBuilder final {
public:
    XhtmlBuilder(HtmlArena& arena, std::string_view input, int maxDepth, int maxAttributes)
        : _arena(arena)
        , _input(input)
        , _maxDepth(maxDepth)
        , _maxAttributes(maxAttributes)
    {
    }

    HtmlNode* build(const pugi::xml_document& document)
    {
        _root = _arena.document();
        if (!readDocument(document)) {
            return nullptr;
        }
        endBodyText();
        return _root;
    }

private:
    bool readDocument(const pugi::xml_document& document)
    {
        pugi::xml_node html;
        std::vector<HtmlNode*> before;
        for (pugi::xml_node child = document.first_child(); child; child = child.next_sibling()) {
            switch (child.type()) {
            case pugi::node_declaration: {
                // HTML reads it as a comment up to the first ">".
                const size_t end = _input.find('>');
                if (child != document.first_child() || _input.rfind("<?xml", 0) != 0 || end == npos
                    || _input[end - 1] != '?' || _input.substr(0, end).find('\r') != npos) {
                    return false;
                }
                before.push_back(comment(_input.substr(1, end - 1)));
                break;
            }
            case pugi::node_doctype: {
                std::string_view value = child.value();
                const size_t end = std::min(value.find_first_of(" \t\n\r\f["), value.size());
                if (html || _doctype || end == 0) {
                    return false;
                }
                _doctype = true;
                _root->appendChild(_arena.doctype(_arena.keep(xhtmlString(html_rules::lower(value.substr(0, end))))));
                break;
            }
            case pugi::node_comment:
                if (!commentReadsAlike(child)) {
                    return false;
                }
                if (html) {
                    endBodyText();
                    _root->appendChild(comment(child.value()));
                } else {
                    before.push_back(comment(child.value()));
                }
                break;
            case pugi::node_pcdata:
            case pugi::node_cdata:
                if (!xhtmlIsBlank(child.value())) {
                    return false;
                }
                if (html) {
                    afterBody(child.value());
                }
                break;
            case pugi::node_element:
                if (html || html_rules::lower(child.name()) != "html") {
                    return false;
                }
                html = child;
                for (HtmlNode* node : before) {
                    _root->appendChild(node);
                }
                if (!readHtml(child)) {
                    return false;
                }
                break;
            default:
                return false;
            }
        }
        return bool(html);
    }

    // The html element: a head (the tree builder adds one when there is none), then the body.
    bool readHtml(pugi::xml_node xml)
    {
        HtmlNode* html = _root->appendChild(nesting::element(_arena, XhtmlName("html"), Ns::Html));
        if (!html || !copyAttributes(xml, *html, Ns::Html)) {
            return false;
        }
        HtmlNode* head = nullptr;
        for (pugi::xml_node child = xml.first_child(); child; child = child.next_sibling()) {
            switch (child.type()) {
            case pugi::node_comment:
                if (!commentReadsAlike(child)) {
                    return false;
                }
                if (_body) {
                    endBodyText();
                }
                html->appendChild(comment(child.value()));
                break;
            case pugi::node_pcdata:
            case pugi::node_cdata:
                if (!xhtmlIsBlank(child.value())) {
                    return false;
                }
                if (_body) {
                    afterBody(child.value());
                } else if (head) {
                    appendText(*html, child.value());
                }
                break;
            case pugi::node_element: {
                const XhtmlName name(child.name());
                if (name.is(GUMBO_TAG_HEAD) && !head && !_body) {
                    head = html->appendChild(nesting::element(_arena, name, Ns::Html));
                    if (!copyAttributes(child, *head, Ns::Html) || !readHead(child, *head)) {
                        return false;
                    }
                } else if (name.is(GUMBO_TAG_BODY) && !_body) {
                    if (!head) {
                        head = html->appendChild(nesting::element(_arena, XhtmlName("head"), Ns::Html));
                    }
                    _body = html->appendChild(nesting::element(_arena, name, Ns::Html));
                    if (!copyAttributes(child, *_body, Ns::Html) || !readBody(child)) {
                        return false;
                    }
                    HtmlNode* last = _body->lastChild();
                    _bodyText = last && last->isText() ? last : nullptr;
                } else {
                    return false;
                }
                break;
            }
            default:
                return false;
            }
        }
        return _body != nullptr;
    }

    bool readHead(pugi::xml_node xml, HtmlNode& head)
    {
        for (pugi::xml_node child = xml.first_child(); child; child = child.next_sibling()) {
            switch (child.type()) {
            case pugi::node_comment:
                if (!commentReadsAlike(child)) {
                    return false;
                }
                head.appendChild(comment(child.value()));
                break;
            case pugi::node_pcdata:
            case pugi::node_cdata:
                if (!xhtmlIsBlank(child.value())) {
                    return false;
                }
                appendText(head, child.value());
                break;
            case pugi::node_element: {
                const XhtmlName name(child.name());
                if (!name.is(rules::kInHead) || !leaf(child, name, head)) {
                    return false;
                }
                break;
            }
            default:
                return false;
            }
        }
        return true;
    }

    // An HTML element whose content is no elements: a void element, or one whose content HTML reads
    // as text.
    static bool isLeaf(const XhtmlName& name)
    {
        return name.is(rules::kVoid | rules::kRawText | rules::kEscapableRawText);
    }

    // Reads such an element into `parent`; false when it holds what HTML would read otherwise.
    bool leaf(pugi::xml_node xml, const XhtmlName& name, HtmlNode& parent)
    {
        if (!isLeaf(name)) {
            return false;
        }
        const bool isVoid = name.is(rules::kVoid);
        const bool isRaw = name.is(rules::kRawText);
        HtmlNode* node = parent.appendChild(nesting::element(_arena, name, Ns::Html));
        if (!copyAttributes(xml, *node, Ns::Html)) {
            return false;
        }
        if (isVoid) {
            return !xml.first_child();
        }
        // Raw text: comments and CDATA sections are text as written, references are read only in
        // a title; an element or the element's end tag inside cannot be.
        std::string text;
        for (pugi::xml_node child = xml.first_child(); child; child = child.next_sibling()) {
            switch (child.type()) {
            case pugi::node_pcdata:
                if (isRaw) {
                    text.append(child.value());
                } else if (!html_references::decodeXml(child.value(), html_references::Place::Text, text)) {
                    return false;
                }
                break;
            case pugi::node_cdata:
                text.append("<![CDATA[").append(child.value()).append("]]>");
                break;
            case pugi::node_comment:
                text.append("<!--").append(child.value()).append("-->");
                break;
            default:
                return false;
            }
        }
        const std::string lower = html_rules::lower(text);
        if (lower.find("</" + name.lower) != npos || (name.is(GUMBO_TAG_SCRIPT) && lower.find("<!--") != npos)) {
            return false;
        }
        if (!text.empty()) {
            node->appendChild(_arena.textUtf8(text));
        }
        return true;
    }

    bool readBody(pugi::xml_node body)
    {
        XhtmlFrame first(body.first_child());
        first.node = _body;
        first.name = &nameOf("body");
        first.depth = 2;
        // Room for the deepest nesting: a frame stays where it is while its children open.
        std::vector<XhtmlFrame> stack;
        stack.reserve(size_t(std::max(_maxDepth, 2)));
        stack.push_back(first);
        const auto isText
            = [](pugi::xml_node_type type) { return type == pugi::node_pcdata || type == pugi::node_cdata; };
        while (!stack.empty()) {
            XhtmlFrame& frame = stack.back();
            // A null node's type is node_null: each node is asked once (pugixml's calls are not inlined).
            const pugi::xml_node child = frame.next;
            const pugi::xml_node_type type = child.type();
            if (type == pugi::node_null) {
                stack.pop_back();
                continue;
            }
            switch (type) {
            case pugi::node_pcdata:
            case pugi::node_cdata: {
                const pugi::xml_node after = child.next_sibling();
                const pugi::xml_node_type afterType = after.type();
                if (type == pugi::node_pcdata && !frame.dropsLineBreak && frame.table == XhtmlTable::None
                    && !isText(afterType)) {
                    // Most texts stand alone and hold no reference: made at once.
                    const std::string_view raw = child.value();
                    if (raw.find('&') == npos) {
                        if (!raw.empty()) {
                            target(frame).appendChild(_arena.textKept(keptUtf8(raw)));
                        }
                        frame.next = after;
                        continue;
                    }
                }
                // The texts side by side are one, their references read.
                std::string& text = _text;
                text.clear();
                pugi::xml_node piece = child;
                pugi::xml_node_type pieceType = type;
                for (bool first = true; isText(pieceType); first = false) {
                    if (pieceType == pugi::node_cdata) {
                        text.append(piece.value());
                    } else if (!html_references::decodeXml(piece.value(), html_references::Place::Text, text)) {
                        return false;
                    }
                    piece = first ? after : piece.next_sibling();
                    pieceType = first ? afterType : piece.type();
                }
                frame.next = piece;
                if (frame.dropsLineBreak && !text.empty() && text[0] == '\n') {
                    text.erase(0, 1);
                }
                frame.dropsLineBreak = false;
                if (frame.table != XhtmlTable::None && !xhtmlIsBlank(text)) {
                    return false;
                }
                if (!text.empty()) {
                    target(frame).appendChild(_arena.textUtf8(text));
                }
                continue;
            }
            case pugi::node_comment:
                if (!commentReadsAlike(child)) {
                    return false;
                }
                target(frame).appendChild(comment(child.value()));
                break;
            case pugi::node_element: {
                // Made in place: a frame's flags copied whole after being set one by one cost more
                // than the rest of opening it (the processor could not forward the stores).
                if (stack.size() == stack.capacity()) {
                    return false;
                }
                XhtmlFrame& opened = stack.emplace_back(child.first_child());
                const Opened result = open(frame, child, opened);
                if (result == Opened::Declined) {
                    return false;
                }
                frame.next = child.next_sibling();
                frame.dropsLineBreak = false;
                if (result == Opened::Whole) {
                    stack.pop_back();
                }
                continue;
            }
            default:
                return false;
            }
            frame.next = child.next_sibling();
            frame.dropsLineBreak = false;
        }
        return true;
    }

    // Where the children of the frame go now: the element, or the part of a table the tree
    // builder opened for them.
    static HtmlNode& target(XhtmlFrame& frame) { return frame.implied ? *frame.implied : *frame.node; }

    // What became of an element opened.
    enum class Opened { Frame, Whole, Declined };

    // Opens a child element of `parent` as HTML's tree builder would, into `frame` (made fresh with
    // the element's first child): its frame, read whole here (a leaf), or declined where the
    // builder would nest it otherwise.
    Opened open(XhtmlFrame& parent, pugi::xml_node xml, XhtmlFrame& frame)
    {
        const std::string_view written = xml.name();
        if (written.empty() || !html_rules::isAlpha(written[0])) {
            return Opened::Declined;
        }
        frame.name = &nameOf(written);
        const XhtmlName& name = *frame.name;
        frame.depth = parent.depth + 1;
        if (frame.depth > _maxDepth - 2) {
            return Opened::Declined;
        }
        if (parent.html) {
            frame.ns = name.is(GUMBO_TAG_SVG) ? Ns::Svg : name.is(GUMBO_TAG_MATH) ? Ns::MathMl : Ns::Html;
            if (parent.mathText && (name.lower == "mglyph" || name.lower == "malignmark")) {
                frame.ns = Ns::MathMl;
            }
        } else {
            if (name.is(rules::kBreakout | rules::kBreakoutWithAttributes)
                || (name.is(rules::kSpecial) && !name.is(GUMBO_TAG_TITLE) && !name.is(GUMBO_TAG_STYLE)
                    && !name.is(GUMBO_TAG_SCRIPT))) {
                return Opened::Declined;
            }
            frame.ns = parent.ns == Ns::MathMl && parent.name->lower == "annotation-xml" && name.is(GUMBO_TAG_SVG)
                ? Ns::Svg
                : parent.ns;
        }
        if (frame.ns == Ns::Html && !nesting::allows(parent, frame)) {
            return Opened::Declined;
        }
        HtmlNode* into = &target(parent);
        if (frame.ns == Ns::Html && parent.table != XhtmlTable::None
            && !nesting::placeInTable(_arena, parent, name, into)) {
            return Opened::Declined;
        }
        if (frame.ns == Ns::Html && isLeaf(name)) {
            if (!leaf(xml, name, *into)) {
                return Opened::Declined;
            }
            return Opened::Whole;
        }
        frame.node = into->appendChild(nesting::element(_arena, name, frame.ns));
        if (!copyAttributes(xml, *frame.node, frame.ns)) {
            return Opened::Declined;
        }
        nesting::inherit(parent, frame);
        return Opened::Frame;
    }

    // The attributes as HTML's parser gives them: names in ASCII lower case (SVG's and MathML's
    // adjusted), the first of two with one name kept, references read.
    bool copyAttributes(pugi::xml_node xml, HtmlNode& node, Ns ns)
    {
        int count = 0;
        for (pugi::xml_attribute attribute = xml.first_attribute(); attribute; attribute = attribute.next_attribute()) {
            if (++count > _maxAttributes) {
                return false;
            }
            const QStringView name = attributeName(attribute.name(), ns);
            if (node.findAttribute(name)) {
                continue;
            }
            const std::string_view raw = attribute.value();
            if (raw.find('&') == npos) {
                node.addAttribute({ name, keptUtf8(raw) });
                continue;
            }
            _value.clear();
            if (!html_references::decodeXml(raw, html_references::Place::Attribute, _value)) {
                return false;
            }
            node.addAttribute({ name, _arena.copyUtf8(_value) });
        }
        return true;
    }

    // The name of an attribute as our tree holds it, made once a page for each name written (in the
    // page's arena): a page names the same few attributes over and over. The names written are
    // views of the page's XML, which lives as long as the builder.
    QStringView attributeName(std::string_view written, Ns ns)
    {
        AttributeSlot& slot = _attributeSlots[recentSlot(written, unsigned(ns)) % kRecentSlots];
        if (slot.ns == ns && slot.written == written && !written.empty()) {
            return slot.name;
        }
        auto& names = _attributeNames[size_t(ns)];
        auto found = names.find(written);
        if (found == names.end()) {
            const std::string lower = html_rules::lower(written);
            found = names
                        .emplace(written,
                            _arena.copyUtf8(
                                ns == Ns::Html ? std::string_view(lower) : html_names::foreignAttributeName(lower, ns)))
                        .first;
        }
        slot = { written, ns, found->second };
        return found->second;
    }

    // A text or an attribute's value as written in the page (no references in it), shared with the
    // nodes before that had the same written: a page gives the same few values (Sphinx's class
    // names: "pre", "n", "p") to most of its elements and puts the same few texts ("\n", " ", "(")
    // between them, and copying each again cost more than finding the copy made before. Texts and
    // values in the arena are never written in place, so nodes may share one.
    QStringView keptUtf8(std::string_view raw)
    {
        KeptSlot& slot = _keptSlots[recentSlot(raw, 3) % kKeptSlots];
        if (slot.written == raw && !raw.empty()) {
            return slot.kept;
        }
        slot = { raw, _arena.copyUtf8(raw) };
        return slot.kept;
    }

    // What the tree builder knows of an element's name, made once a page for each name written.
    const XhtmlName& nameOf(std::string_view written)
    {
        NameSlot& slot = _nameSlots[recentSlot(written, 0) % kRecentSlots];
        if (slot.name && slot.written == written) {
            return *slot.name;
        }
        auto found = _names.find(written);
        if (found == _names.end()) {
            found = _names.emplace(written, XhtmlName(written)).first;
        }
        slot = { written, &found->second };
        return found->second;
    }

    // Where a name written last sits among the few kept at hand (taken modulo their number): a page
    // names the same few elements and attributes over and over, and a hash of the whole name costs
    // more than this.
    static size_t recentSlot(std::string_view written, unsigned salt)
    {
        if (written.empty()) {
            return 0;
        }
        const auto first = static_cast<unsigned char>(written.front());
        const auto last = static_cast<unsigned char>(written.back());
        return written.size() * 7 + first * 31 + last * 3 + salt * 17;
    }

    HtmlNode* comment(std::string_view text) { return _arena.commentUtf8(text); }

    // HTML ends a comment at "--!>" too, and takes "<!-->" and "<!--->" as empty comments.
    static bool commentReadsAlike(pugi::xml_node xml)
    {
        const std::string_view text = xml.value();
        return text.find("--!>") == npos && text.rfind(">", 0) != 0 && text.rfind("->", 0) != 0;
    }

    void appendText(HtmlNode& parent, std::string_view text)
    {
        if (!text.empty()) {
            parent.appendChild(_arena.textUtf8(text));
        }
    }

    // White space after the body is read into it, on to the text it ends with until a comment. It is
    // gathered and given to that text once: joined to it piece by piece, every piece copied the whole
    // text again into the arena, which keeps every copy (a page of blank sections after its body
    // took memory as the square of their number).
    void afterBody(std::string_view text)
    {
        if (text.empty() || !_body) {
            return;
        }
        _bodyTail.append(text);
    }

    // The white space gathered after the body joins the body's last text (or is one of its own).
    void endBodyText()
    {
        if (_bodyTail.empty()) {
            _bodyText = nullptr;
            return;
        }
        if (_bodyText) {
            _bodyText->setText(_bodyText->text().toString() + xhtmlString(_bodyTail));
        } else {
            _body->appendChild(_arena.textUtf8(_bodyTail));
        }
        _bodyTail.clear();
        _bodyText = nullptr;
    }

    HtmlArena& _arena;
    std::string_view _input;
    const int _maxDepth;
    const int _maxAttributes;
    HtmlNode* _root = nullptr;
    HtmlNode* _body = nullptr;
    // The body's last text while white space after the body still joins it, and that white space.
    HtmlNode* _bodyText = nullptr;
    std::string _bodyTail;
    bool _doctype = false;
    // Attribute names as written to the names in our tree, for each namespace of their element,
    // and the names met last.
    std::array<std::unordered_map<std::string_view, QStringView>, 3> _attributeNames;
    struct AttributeSlot {
        std::string_view written;
        Ns ns = Ns::Html;
        QStringView name;
    };
    static constexpr size_t kRecentSlots = 64;
    std::array<AttributeSlot, kRecentSlots> _attributeSlots {};
    struct NameSlot {
        std::string_view written;
        const XhtmlName* name = nullptr;
    };
    std::array<NameSlot, kRecentSlots> _nameSlots {};
    // Texts and values as written, and their copies in the arena.
    struct KeptSlot {
        std::string_view written;
        QStringView kept;
    };
    // Many: a page's texts between its common ones push them out of fewer.
    static constexpr size_t kKeptSlots = 512;
    std::vector<KeptSlot> _keptSlots = std::vector<KeptSlot>(kKeptSlots);
    // Element names as written.
    std::unordered_map<std::string_view, XhtmlName> _names;
    // An attribute's value and a text with its references read, kept for the next.
    std::string _value;
    std::string _text;
};

} // namespace

HtmlNode* build(
    HtmlArena& arena, const pugi::xml_document& document, std::string_view input, int maxDepth, int maxAttributes)
{
    return XhtmlBuilder(arena, input, maxDepth, maxAttributes).build(document);
}

} // namespace kestrine::html_xhtml_builder
