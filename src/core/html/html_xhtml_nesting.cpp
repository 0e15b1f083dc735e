/*
 * Judges whether an XHTML element may stay where the XML puts it, by asking what HTML's tree
 * builder would do with the elements open there. Each name's rules are boiled down once into bit
 * masks; a child is then refused when its closesOpen meets the parent's open mask, and weighed
 * names go through further checks. Table parts may be moved into an implied tbody or colgroup kept
 * on the parent's frame. The parent's frame must be complete first, since a child's open mask and
 * formatting count derive from it.
 */
#include "core/html/html_xhtml_nesting.h"

#include "core/html/html_arena.h"
#include "core/html/html_names.h"
#include "core/html/html_nesting_guard.h"
#include "core/html/html_tree_rules.h"

namespace kestrine {

namespace {

constexpr unsigned kEveryOpen
    = kOpenParagraph | kOpenLink | kOpenListItem | kOpenDefinition | kOpenNobr | kOpenButton | kOpenRuby | kOpenForm;
// A foreign element bounds every scope and is special; it is no marker.
constexpr unsigned kForeignKeepsOpen = kOpenLink | kOpenForm;

} // namespace

// The members initialise in the order the struct declares them: tag reads lower, and traits and
// htmlName read tag, so that order must stay.
XhtmlName::XhtmlName(std::string_view written)
    : lower(html_rules::lower(written))
    , tag(gumbo_tagn_enum(lower.data(), unsigned(lower.size())))
    , traits(tag == GUMBO_TAG_UNKNOWN ? 0 : html_rules::traits(lower))
    , htmlName(tag == GUMBO_TAG_UNKNOWN ? nullptr : &html_names::knownTagName(tag))
{
    // Each open element the children see is this one, none (the element bounds its scope), or
    // the parent's.
    const bool boundary = is(html_rules::kScopeBoundary);
    const bool endsItems = is(html_rules::kSpecial) && !is(html_rules::kKeepsItemsOpen);
    // isIt is asked before ends, so an element that also bounds the search still counts as open
    // for its children. An li opens 4 (1u << 2) and an li closes 4: directly inside one another
    // they meet, and allows() refuses.
    const auto rule = [this](unsigned flag, bool isIt, bool ends) {
        if (isIt) {
            opens |= flag;
        } else if (ends) {
            return;
        }
        keepsOpen |= flag;
    };
    rule(kOpenParagraph, is(GUMBO_TAG_P), boundary || is(GUMBO_TAG_BUTTON));
    rule(kOpenLink, is(GUMBO_TAG_A), is(html_rules::kMarker));
    rule(kOpenListItem, is(GUMBO_TAG_LI), endsItems);
    rule(kOpenDefinition, is(GUMBO_TAG_DD) || is(GUMBO_TAG_DT), endsItems);
    rule(kOpenNobr, is(GUMBO_TAG_NOBR), boundary);
    rule(kOpenButton, is(GUMBO_TAG_BUTTON), boundary);
    rule(kOpenRuby, is(GUMBO_TAG_RUBY), boundary);
    // Nothing hides an open form, so a form at any depth inside another is refused.
    rule(kOpenForm, is(GUMBO_TAG_FORM), false);
    keepsOpen &= kEveryOpen;

    const auto closes = [this](unsigned flag, bool when) { closesOpen |= when ? flag : 0; };
    // Both traits count whatever the page's mode, so such an element in an open paragraph is
    // refused in quirks mode too.
    closes(kOpenParagraph, is(html_rules::kClosesParagraph | html_rules::kClosesParagraphUnlessQuirks));
    closes(kOpenListItem, is(GUMBO_TAG_LI));
    closes(kOpenDefinition, is(GUMBO_TAG_DD) || is(GUMBO_TAG_DT));
    closes(kOpenLink, is(GUMBO_TAG_A));
    closes(kOpenNobr, is(GUMBO_TAG_NOBR));
    closes(kOpenButton, is(GUMBO_TAG_BUTTON));
    closes(kOpenForm, is(GUMBO_TAG_FORM));
    // Each trait allowsWeighed() asks about must be listed here, or its check is never reached.
    weighed = is(html_rules::kBuiltApart | html_rules::kHeading | html_rules::kRubyPart | html_rules::kFormatting
                  | html_rules::kTablePart)
        || is(GUMBO_TAG_TABLE);

    table = is(GUMBO_TAG_TABLE)                                               ? XhtmlTable::Table
        : (is(GUMBO_TAG_THEAD) || is(GUMBO_TAG_TBODY) || is(GUMBO_TAG_TFOOT)) ? XhtmlTable::Section
        : is(GUMBO_TAG_TR)                                                    ? XhtmlTable::Row
        : is(GUMBO_TAG_COLGROUP)                                              ? XhtmlTable::Columns
                                                                              : XhtmlTable::None;
    dropsLineBreak = is(GUMBO_TAG_PRE) || is(GUMBO_TAG_LISTING);
}

namespace html_xhtml_nesting {

using Ns = HtmlNode::Namespace;
namespace rules = html_rules;

bool allowsWeighed(const XhtmlFrame& parent, const XhtmlFrame& frame)
{
    // The open elements it closes were asked about already (XhtmlName::closesOpen).
    const XhtmlName& name = *frame.name;
    // Only the direct parent matters for headings: an h2 in an h1 is refused, one in a span in an
    // h1 is not.
    if (name.is(rules::kBuiltApart)
        || (name.is(rules::kHeading) && parent.name->is(rules::kHeading) && parent.ns == Ns::Html)) {
        return false;
    }
    const bool rubyPart = parent.has(kOpenRuby) && name.is(rules::kRubyPart);
    // The parent would be closed by its implied end tag, as an rt by the next rt; an rtc stays
    // open for rp and rt, but not for rb.
    if (rubyPart && parent.ns == Ns::Html && parent.name->is(rules::kImpliedEnd)
        && !(parent.name->lower == "rtc" && (name.is(GUMBO_TAG_RP) || name.is(GUMBO_TAG_RT)))) {
        return false;
    }
    if (name.is(rules::kFormatting) && parent.formatting + 1 >= HtmlNestingGuard::kMaxActiveFormatting) {
        return false;
    }
    // A table inside a formatting element other than a link: the nesting guard keeps more of
    // the formatting elements around it in mind than the tree builder does, and may leave out
    // a later one (found by the fuzz target).
    if (name.is(GUMBO_TAG_TABLE) && parent.formatting > (parent.has(kOpenLink) ? 1 : 0)) {
        // With a link open one formatting element is allowed: a table in "a" has 1 > 1, false, and
        // passes; in "a" and "b" 2 > 1 refuses it, as does 1 > 0 in "b" alone.
        return false;
    }
    return parent.table != XhtmlTable::None || !name.is(rules::kTablePart);
}

// `into` is set only for a table's direct children; in the other cases it is left as it was, so
// the caller must have set it before.
bool placeInTable(HtmlArena& arena, XhtmlFrame& parent, const XhtmlName& name, HtmlNode*& into)
{
    const bool script = name.is(GUMBO_TAG_SCRIPT) || name.is(GUMBO_TAG_STYLE);
    switch (parent.table) {
    case XhtmlTable::Table:
        if (name.is(GUMBO_TAG_TR) || name.is(GUMBO_TAG_COL)) {
            const bool rows = name.is(GUMBO_TAG_TR);
            // An implied element is reused while the kind stays the same: tr, tr share one tbody,
            // while tr, col, tr give tbody, colgroup, tbody.
            if (!parent.implied || parent.impliedRows != rows) {
                parent.implied
                    = parent.node->appendChild(element(arena, XhtmlName(rows ? "tbody" : "colgroup"), Ns::Html));
                parent.impliedRows = rows;
            }
            into = parent.implied;
            return true;
        }
        // A script or style after a row stays in the open tbody; after a col it ends the implied
        // colgroup and goes into the table itself.
        if (script && parent.implied && parent.impliedRows) {
            into = parent.implied;
            return true;
        }
        if (name.is(GUMBO_TAG_CAPTION) || name.is(GUMBO_TAG_COLGROUP) || name.is(GUMBO_TAG_THEAD)
            || name.is(GUMBO_TAG_TBODY) || name.is(GUMBO_TAG_TFOOT) || script) {
            // Forgetting the implied element makes a later tr open a new tbody after this part
            // instead of joining the earlier one.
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

void inheritForeign(const XhtmlFrame& parent, XhtmlFrame& frame)
{
    const XhtmlName& name = *frame.name;
    if (frame.ns == Ns::Svg) {
        frame.html = name.lower == "foreignobject" || name.lower == "desc" || name.lower == "title";
    } else {
        frame.mathText = name.lower == "mi" || name.lower == "mo" || name.lower == "mn" || name.lower == "ms"
            || name.lower == "mtext";
        // Read from the node, so its attributes must be set before the frame inherits.
        const QString encoding = frame.node->attributeOr(u"encoding").toLower();
        frame.html = frame.mathText
            || (name.lower == "annotation-xml"
                && (encoding == QLatin1String("text/html") || encoding == QLatin1String("application/xhtml+xml")));
    }
    // Foreign elements are boundaries of every scope.
    frame.open = parent.open & kForeignKeepsOpen;
    // No marker means no restart at 0: a "b" in a foreignObject under another "b" counts as 2.
    frame.formatting = parent.formatting;
    frame.dropsLineBreak = false;
}

HtmlNode* elementNamed(HtmlArena& arena, const XhtmlName& name, Ns ns)
{
    return arena.element(arena.keep(html_names::elementName(name.lower, ns)), ns);
}

} // namespace html_xhtml_nesting

} // namespace kestrine
