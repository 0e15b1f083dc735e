#include "core/html/html_xhtml_reader.h"

#include "core/html/html_arena.h"
#include "core/html/html_names.h"
#include "core/html/html_nesting_guard.h"
#include "core/html/html_references.h"
#include "core/html/html_tree_rules.h"

#include <gumbo.h>
#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kestrine {

namespace {

using Ns = HtmlNode::Namespace;
namespace rules = html_rules;
constexpr size_t npos = std::string_view::npos;

QString xhtmlString(std::string_view utf8)
{
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

std::string xhtmlLower(std::string_view name)
{
    std::string lower(name);
    for (char& c : lower) {
        c = html_rules::lower(c);
    }
    return lower;
}

bool xhtmlIsBlank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), html_rules::isSpace);
}

// ---- Characters that are no text

// How many bytes of the character at `at` are one that HTML's parser reads as U+FFFD (a control
// other than white space, or a noncharacter: U+0001 to U+0008, U+000B, U+000E to U+001F, U+007F to
// U+009F, U+FDD0 to U+FDEF, U+xFFFE and U+xFFFF of every plane); 0 for any other. The page is valid
// UTF-8 (it was decoded so), which the lengths rely on.
size_t xhtmlNoTextAt(std::string_view page, size_t at)
{
    const auto byte = [&](size_t k) { return k < page.size() ? static_cast<unsigned char>(page[k]) : 0u; };
    const unsigned c = byte(at);
    if (c < 0x20) {
        return c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == 0 ? 0 : 1;
    }
    if (c == 0x7F) {
        return 1;
    }
    if (c == 0xC2) {
        return byte(at + 1) >= 0x80 && byte(at + 1) <= 0x9F ? 2 : 0;
    }
    if (c == 0xEF) {
        const unsigned c1 = byte(at + 1);
        const unsigned c2 = byte(at + 2);
        return (c1 == 0xB7 && c2 >= 0x90 && c2 <= 0xAF) || (c1 == 0xBF && c2 >= 0xBE) ? 3 : 0;
    }
    if (c >= 0xF0) {
        return (byte(at + 1) & 0x0F) == 0x0F && byte(at + 2) == 0xBF && byte(at + 3) >= 0xBE ? 4 : 0;
    }
    return 0;
}

// Where the first byte at or after `from` stands that may start such a character (npos: none).
size_t xhtmlMayBeNoText(std::string_view page, size_t from)
{
    size_t at = from;
#ifdef __SSE2__
    // Sixteen bytes at a time: a control byte other than tab, line feed and carriage return, DEL,
    // and the lead bytes 0xC2, 0xEF and 0xF0 to 0xF4.
    const __m128i below = _mm_set1_epi8(0x1F);
    for (; at + 16 <= page.size(); at += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(page.data() + at));
        __m128i hit = _mm_cmpeq_epi8(_mm_min_epu8(c, below), c);
        hit = _mm_andnot_si128(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(c, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(c, _mm_set1_epi8('\n'))),
                _mm_cmpeq_epi8(c, _mm_set1_epi8('\r'))),
            hit);
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(c, _mm_set1_epi8(0x7F)));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(c, _mm_set1_epi8(char(0xC2))));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(c, _mm_set1_epi8(char(0xEF))));
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_max_epu8(c, _mm_set1_epi8(char(0xF0))), c));
        if (const int mask = _mm_movemask_epi8(hit)) {
            return at + size_t(__builtin_ctz(unsigned(mask)));
        }
    }
#endif
    for (; at < page.size(); ++at) {
        const auto c = static_cast<unsigned char>(page[at]);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F || c == 0xC2 || c == 0xEF || c >= 0xF0) {
            return at;
        }
    }
    return npos;
}

// The page with every character that is no text as U+FFFD, as HTML's parser reads it (the XML
// parser keeps them, and the two ways must read a page alike); none when it holds none.
std::optional<std::string> xhtmlWithoutNoText(std::string_view page)
{
    std::optional<std::string> out;
    size_t from = 0;
    for (size_t at = xhtmlMayBeNoText(page, 0); at != npos; at = xhtmlMayBeNoText(page, at)) {
        const size_t length = xhtmlNoTextAt(page, at);
        if (length == 0) {
            ++at;
            continue;
        }
        if (!out) {
            out.emplace();
            out->reserve(page.size() + page.size() / 8);
        }
        out->append(page.substr(from, at - from)).append("\xEF\xBF\xBD");
        at += length;
        from = at;
    }
    if (out) {
        out->append(page.substr(from));
    }
    return out;
}

// ---- The tree

// An element's name in ASCII lower case, gumbo's number for it and what the tree builder knows of it
// (html_rules), looked up once a page for each name: a name gumbo does not know has no rule of its
// own in gumbo's tree builder, which the reader builds the tree of.
struct XhtmlName {
    std::string lower;
    GumboTag tag = GUMBO_TAG_UNKNOWN;
    unsigned traits = 0;

    explicit XhtmlName(std::string_view written)
        : lower(xhtmlLower(written))
        , tag(gumbo_tagn_enum(lower.data(), unsigned(lower.size())))
        , traits(tag == GUMBO_TAG_UNKNOWN ? 0 : html_rules::traits(lower))
    {
    }
    XhtmlName() = default;

    bool is(unsigned trait) const { return (traits & trait) != 0; }
    bool is(GumboTag other) const { return tag == other; }
};

// Where in a table an element's children stand.
enum class XhtmlTable { None, Table, Section, Row, Columns };

// An element being read, with what HTML's tree builder would know of the elements open at it.
struct XhtmlFrame {
    pugi::xml_node xml;
    pugi::xml_node next;
    HtmlNode* node = nullptr;
    // Shared by every element of the name on the page (XhtmlBuilder::nameOf).
    const XhtmlName* name = nullptr;
    Ns ns = Ns::Html;
    // Its children are read as HTML (an HTML element, or an SVG or MathML integration point).
    bool html = true;
    // A MathML text integration point (mi, mo, mn, ms, mtext).
    bool mathText = false;
    XhtmlTable table = XhtmlTable::None;
    // The tbody (rows) or colgroup (columns) the tree builder opens in a table for its parts.
    HtmlNode* implied = nullptr;
    bool impliedRows = false;
    // A pre's first child: a line break that starts it is dropped.
    bool dropsLineBreak = false;
    // Open elements the builder looks for: a paragraph in button scope, a link after the last
    // marker, an item the next item would close, a nobr, button or ruby in scope, a form.
    bool paragraph = false;
    bool link = false;
    bool listItem = false;
    bool definition = false;
    bool nobr = false;
    bool button = false;
    bool ruby = false;
    bool form = false;
    int formatting = 0;
    int depth = 0;
};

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
                _root->appendChild(_arena.doctype(_arena.keep(xhtmlString(xhtmlLower(value.substr(0, end))))));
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
                if (html || xhtmlLower(child.name()) != "html") {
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
        HtmlNode* html = _root->appendChild(element(XhtmlName("html"), Ns::Html));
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
                    head = html->appendChild(element(name, Ns::Html));
                    if (!copyAttributes(child, *head, Ns::Html) || !readHead(child, *head)) {
                        return false;
                    }
                } else if (name.is(GUMBO_TAG_BODY) && !_body) {
                    if (!head) {
                        head = html->appendChild(element(XhtmlName("head"), Ns::Html));
                    }
                    _body = html->appendChild(element(name, Ns::Html));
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
        HtmlNode* node = parent.appendChild(element(name, Ns::Html));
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
        const std::string lower = xhtmlLower(text);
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
        XhtmlFrame first;
        first.xml = body;
        first.next = body.first_child();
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
                            target(frame).appendChild(_arena.textUtf8(raw));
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
                XhtmlFrame& opened = stack.emplace_back();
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

    // Opens a child element of `parent` as HTML's tree builder would, into `frame` (made fresh): its
    // frame, read whole here (a leaf), or declined where the builder would nest it otherwise.
    Opened open(XhtmlFrame& parent, pugi::xml_node xml, XhtmlFrame& frame)
    {
        const std::string_view written = xml.name();
        if (written.empty() || !html_rules::isAlpha(written[0])) {
            return Opened::Declined;
        }
        frame.xml = xml;
        frame.next = xml.first_child();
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
        if (frame.ns == Ns::Html && !htmlRulesAllow(parent, frame)) {
            return Opened::Declined;
        }
        HtmlNode* into = &target(parent);
        if (frame.ns == Ns::Html && parent.table != XhtmlTable::None && !placeInTable(parent, name, into)) {
            return Opened::Declined;
        }
        if (frame.ns == Ns::Html && isLeaf(name)) {
            if (!leaf(xml, name, *into)) {
                return Opened::Declined;
            }
            return Opened::Whole;
        }
        frame.node = into->appendChild(element(name, frame.ns));
        if (!copyAttributes(xml, *frame.node, frame.ns)) {
            return Opened::Declined;
        }
        inherit(parent, frame);
        return Opened::Frame;
    }

    // False where HTML's tree builder would close an open element for this one, or treats it
    // otherwise than as an element in its parent.
    static bool htmlRulesAllow(const XhtmlFrame& parent, const XhtmlFrame& frame)
    {
        const XhtmlName& name = *frame.name;
        if (name.is(rules::kBuiltApart)
            || (name.is(rules::kClosesParagraph | rules::kClosesParagraphUnlessQuirks) && parent.paragraph)
            || (name.is(rules::kHeading) && parent.name->is(rules::kHeading) && parent.ns == Ns::Html)) {
            return false;
        }
        if ((name.is(GUMBO_TAG_LI) && parent.listItem)
            || ((name.is(GUMBO_TAG_DD) || name.is(GUMBO_TAG_DT)) && parent.definition)
            || (name.is(GUMBO_TAG_A) && parent.link) || (name.is(GUMBO_TAG_NOBR) && parent.nobr)
            || (name.is(GUMBO_TAG_BUTTON) && parent.button) || (name.is(GUMBO_TAG_FORM) && parent.form)) {
            return false;
        }
        const bool rubyPart = parent.ruby && name.is(rules::kRubyPart);
        if (rubyPart && parent.ruby && parent.ns == Ns::Html && parent.name->is(rules::kImpliedEnd)
            && !(parent.name->lower == "rtc" && (name.is(GUMBO_TAG_RP) || name.is(GUMBO_TAG_RT)))) {
            return false;
        }
        if (name.is(rules::kFormatting) && parent.formatting + 1 >= HtmlNestingGuard::kMaxActiveFormatting) {
            return false;
        }
        // A table inside a formatting element other than a link: the nesting guard keeps more of
        // the formatting elements around it in mind than the tree builder does, and may leave out
        // a later one (found by the fuzz target).
        if (name.is(GUMBO_TAG_TABLE) && parent.formatting > (parent.link ? 1 : 0)) {
            return false;
        }
        return parent.table != XhtmlTable::None || !name.is(rules::kTablePart);
    }

    // Places an element among a table's parts (`into` the table, its section or row), opening the
    // tbody or colgroup the tree builder adds; false for anything else there.
    bool placeInTable(XhtmlFrame& parent, const XhtmlName& name, HtmlNode*& into)
    {
        const bool script = name.is(GUMBO_TAG_SCRIPT) || name.is(GUMBO_TAG_STYLE);
        switch (parent.table) {
        case XhtmlTable::Table:
            if (name.is(GUMBO_TAG_TR) || name.is(GUMBO_TAG_COL)) {
                const bool rows = name.is(GUMBO_TAG_TR);
                if (!parent.implied || parent.impliedRows != rows) {
                    parent.implied
                        = parent.node->appendChild(element(XhtmlName(rows ? "tbody" : "colgroup"), Ns::Html));
                    parent.impliedRows = rows;
                }
                into = parent.implied;
                return true;
            }
            if (script && parent.implied && parent.impliedRows) {
                into = parent.implied;
                return true;
            }
            if (name.is(GUMBO_TAG_CAPTION) || name.is(GUMBO_TAG_COLGROUP) || name.is(GUMBO_TAG_THEAD)
                || name.is(GUMBO_TAG_TBODY) || name.is(GUMBO_TAG_TFOOT) || script) {
                parent.implied = nullptr;
                into = parent.node;
                return true;
            }
            return false;
        case XhtmlTable::Section:
            return name.is(GUMBO_TAG_TR) || script;
        case XhtmlTable::Row:
            return name.is(GUMBO_TAG_TD) || name.is(GUMBO_TAG_TH) || script;
        case XhtmlTable::Columns:
            return name.is(GUMBO_TAG_COL);
        case XhtmlTable::None:
            break;
        }
        return true;
    }

    // What the new element's children see of the elements open at them.
    static void inherit(const XhtmlFrame& parent, XhtmlFrame& frame)
    {
        const XhtmlName& name = *frame.name;
        const bool html = frame.ns == Ns::Html;
        if (html) {
            frame.html = true;
        } else if (frame.ns == Ns::Svg) {
            frame.html = name.lower == "foreignobject" || name.lower == "desc" || name.lower == "title";
        } else {
            frame.mathText = name.lower == "mi" || name.lower == "mo" || name.lower == "mn" || name.lower == "ms"
                || name.lower == "mtext";
            const QString encoding = frame.node->attributeOr(u"encoding").toLower();
            frame.html = frame.mathText
                || (name.lower == "annotation-xml"
                    && (encoding == QLatin1String("text/html") || encoding == QLatin1String("application/xhtml+xml")));
        }
        // Foreign elements are boundaries of every scope.
        const bool boundary = !html || name.is(rules::kScopeBoundary);
        const bool special = !html || name.is(rules::kSpecial);
        const bool marker = html && name.is(rules::kMarker);
        const bool itemsGoOn = html && (name.is(GUMBO_TAG_ADDRESS) || name.is(GUMBO_TAG_DIV) || name.is(GUMBO_TAG_P));
        frame.paragraph = html && name.is(GUMBO_TAG_P)          ? true
            : (boundary || (html && name.is(GUMBO_TAG_BUTTON))) ? false
                                                                : parent.paragraph;
        frame.link = html && name.is(GUMBO_TAG_A) ? true : marker ? false : parent.link;
        frame.listItem = html && name.is(GUMBO_TAG_LI) ? true : special && !itemsGoOn ? false : parent.listItem;
        frame.definition = html && (name.is(GUMBO_TAG_DD) || name.is(GUMBO_TAG_DT)) ? true
            : special && !itemsGoOn                                                 ? false
                                                                                    : parent.definition;
        frame.nobr = html && name.is(GUMBO_TAG_NOBR) ? true : boundary ? false : parent.nobr;
        frame.button = html && name.is(GUMBO_TAG_BUTTON) ? true : boundary ? false : parent.button;
        frame.ruby = html && name.is(GUMBO_TAG_RUBY) ? true : boundary ? false : parent.ruby;
        frame.form = (html && name.is(GUMBO_TAG_FORM)) || parent.form;
        frame.formatting = marker ? 0 : parent.formatting + (html && name.is(rules::kFormatting) ? 1 : 0);
        frame.dropsLineBreak = html && (name.is(GUMBO_TAG_PRE) || name.is(GUMBO_TAG_LISTING));
        if (html) {
            frame.table = name.is(GUMBO_TAG_TABLE) ? XhtmlTable::Table
                : (name.is(GUMBO_TAG_THEAD) || name.is(GUMBO_TAG_TBODY) || name.is(GUMBO_TAG_TFOOT))
                ? XhtmlTable::Section
                : name.is(GUMBO_TAG_TR)       ? XhtmlTable::Row
                : name.is(GUMBO_TAG_COLGROUP) ? XhtmlTable::Columns
                                              : XhtmlTable::None;
        }
    }

    HtmlNode* element(const XhtmlName& name, Ns ns)
    {
        return _arena.element(ns == Ns::Html && name.tag != GUMBO_TAG_UNKNOWN
                ? html_names::knownTagName(name.tag)
                : _arena.keep(html_names::elementName(name.lower, ns)),
            ns);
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
                node.addAttribute({ name, _arena.copyUtf8(raw) });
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
        AttributeSlot& slot = _attributeSlots[recentSlot(written, unsigned(ns))];
        if (slot.ns == ns && slot.written == written && !written.empty()) {
            return slot.name;
        }
        auto& names = _attributeNames[size_t(ns)];
        auto found = names.find(written);
        if (found == names.end()) {
            const std::string lower = xhtmlLower(written);
            found = names
                        .emplace(written,
                            _arena.copyUtf8(
                                ns == Ns::Html ? std::string_view(lower) : html_names::foreignAttributeName(lower, ns)))
                        .first;
        }
        slot = { written, ns, found->second };
        return found->second;
    }

    // What the tree builder knows of an element's name, made once a page for each name written.
    const XhtmlName& nameOf(std::string_view written)
    {
        NameSlot& slot = _nameSlots[recentSlot(written, 0)];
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

    // Where a name written last sits among the few kept at hand: a page names the same few
    // elements and attributes over and over, and a hash of the whole name costs more than this.
    static size_t recentSlot(std::string_view written, unsigned salt)
    {
        if (written.empty()) {
            return 0;
        }
        const auto first = static_cast<unsigned char>(written.front());
        const auto last = static_cast<unsigned char>(written.back());
        return (written.size() * 7 + first * 31 + last * 3 + salt * 17) % kRecentSlots;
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
    // Element names as written.
    std::unordered_map<std::string_view, XhtmlName> _names;
    // An attribute's value and a text with its references read, kept for the next.
    std::string _value;
    std::string _text;
};

} // namespace

HtmlNode* HtmlXhtmlReader::read(HtmlArena& arena, std::string_view utf8, int maxDepth, int maxAttributes, size_t budget)
{
    // Controls and noncharacters are read as HTML's parser reads them (U+FFFD), everywhere on the page.
    const std::optional<std::string> replaced = xhtmlWithoutNoText(utf8);
    if (replaced) {
        utf8 = *replaced;
    }
    if (utf8.find('\0') != npos || utf8.size() > budget) {
        return nullptr;
    }
    // pugixml reads in place: the copy keeps the page's offsets.
    HtmlXmlMemory memory(budget - utf8.size());
    char* copy = memory.copy(utf8);
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer_inplace(copy, utf8.size() + 1,
        pugi::parse_pi | pugi::parse_comments | pugi::parse_cdata | pugi::parse_ws_pcdata | pugi::parse_eol
            | pugi::parse_doctype | pugi::parse_declaration | pugi::parse_fragment,
        pugi::encoding_utf8);
    if (memory.outOfMemory()) {
        throw std::bad_alloc();
    }
    if (!parsed) {
        return nullptr;
    }
    return XhtmlBuilder(arena, utf8, maxDepth, maxAttributes).build(document);
}

} // namespace kestrine
