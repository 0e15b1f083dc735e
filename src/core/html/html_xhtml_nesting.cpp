#include "core/html/html_xhtml_nesting.h"

#include "core/html/html_arena.h"
#include "core/html/html_names.h"
#include "core/html/html_nesting_guard.h"
#include "core/html/html_tree_rules.h"

namespace kestrine {

XhtmlName::XhtmlName(std::string_view written)
    : lower(html_rules::lower(written))
    , tag(gumbo_tagn_enum(lower.data(), unsigned(lower.size())))
    , traits(tag == GUMBO_TAG_UNKNOWN ? 0 : html_rules::traits(lower))
{
}

namespace html_xhtml_nesting {

using Ns = HtmlNode::Namespace;
namespace rules = html_rules;

bool allows(const XhtmlFrame& parent, const XhtmlFrame& frame)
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

bool placeInTable(HtmlArena& arena, XhtmlFrame& parent, const XhtmlName& name, HtmlNode*& into)
{
    const bool script = name.is(GUMBO_TAG_SCRIPT) || name.is(GUMBO_TAG_STYLE);
    switch (parent.table) {
    case XhtmlTable::Table:
        if (name.is(GUMBO_TAG_TR) || name.is(GUMBO_TAG_COL)) {
            const bool rows = name.is(GUMBO_TAG_TR);
            if (!parent.implied || parent.impliedRows != rows) {
                parent.implied
                    = parent.node->appendChild(element(arena, XhtmlName(rows ? "tbody" : "colgroup"), Ns::Html));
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

void inherit(const XhtmlFrame& parent, XhtmlFrame& frame)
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
    const bool itemsGoOn = html && name.is(rules::kKeepsItemsOpen);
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
        frame.table = name.is(GUMBO_TAG_TABLE)                                                   ? XhtmlTable::Table
            : (name.is(GUMBO_TAG_THEAD) || name.is(GUMBO_TAG_TBODY) || name.is(GUMBO_TAG_TFOOT)) ? XhtmlTable::Section
            : name.is(GUMBO_TAG_TR)                                                              ? XhtmlTable::Row
            : name.is(GUMBO_TAG_COLGROUP)                                                        ? XhtmlTable::Columns
                                                                                                 : XhtmlTable::None;
    }
}

HtmlNode* element(HtmlArena& arena, const XhtmlName& name, Ns ns)
{
    return arena.element(ns == Ns::Html && name.tag != GUMBO_TAG_UNKNOWN
            ? html_names::knownTagName(name.tag)
            : arena.keep(html_names::elementName(name.lower, ns)),
        ns);
}

} // namespace html_xhtml_nesting

} // namespace kestrine
