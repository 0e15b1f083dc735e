/*
 * Answers what is known of an element from its name, out of one constant table searched by halves,
 * and gives the ASCII character tests that go with it. A row packs its rules as bits in one
 * number, so a caller can test several at once with a mask. The table holds lower-case names and
 * the search does not fold case, so a name as written in a page goes through lower before traits.
 * Nothing here depends on the locale or keeps state between calls.
 */
#include "core/html/html_tree_rules.h"

#include <algorithm>
#include <iterator>

namespace kestrine::html_rules {

namespace {

// One row of the table. The name is a view of a string literal, which lives as long as the
// program, so rows own no memory and the table can be built at compile time.
struct ElementRules {
    // Give each name a single row: the order check lets equal neighbours pass, and the search
    // would return the first of them, leaving the bits of the second unread.
    std::string_view name;
    // Trait values joined with |. The row for hr, for example, holds 1 + 2 + 64 + 512 = 579: void,
    // special, closes a paragraph, leaves foreign content.
    unsigned traits;
};

// Each element the tree builder has a rule for, with every rule it has, by name.
constexpr ElementRules kElementRules[] = {
    { "a", kFormatting },
    { "address", kSpecial | kClosesParagraph | kScopedEnd | kKeepsItemsOpen },
    { "applet", kSpecial | kScopeBoundary | kMarker | kScopedEnd },
    { "area", kVoid | kSpecial },
    { "article", kSpecial | kClosesParagraph | kScopedEnd },
    { "aside", kSpecial | kClosesParagraph | kScopedEnd },
    { "b", kFormatting | kBreakout },
    { "base", kVoid | kSpecial | kInHead },
    { "basefont", kVoid | kSpecial | kInHead },
    { "bgsound", kVoid | kSpecial | kInHead },
    { "big", kFormatting | kBreakout },
    { "blockquote", kSpecial | kClosesParagraph | kScopedEnd | kBreakout },
    { "body", kSpecial | kBreakout | kBuiltApart },
    { "br", kVoid | kSpecial | kBreakout },
    { "button", kSpecial | kScopedEnd },
    { "caption", kSpecial | kScopeBoundary | kMarker | kTablePart },
    { "center", kSpecial | kClosesParagraph | kScopedEnd | kBreakout },
    { "code", kFormatting | kBreakout },
    { "col", kVoid | kSpecial | kTablePart },
    { "colgroup", kSpecial | kTablePart },
    { "dd", kSpecial | kClosesParagraph | kBreakout | kImpliedEnd },
    { "details", kSpecial | kClosesParagraph | kScopedEnd },
    { "dialog", kClosesParagraph | kScopedEnd },
    { "dir", kSpecial | kClosesParagraph | kScopedEnd },
    { "div", kSpecial | kClosesParagraph | kScopedEnd | kBreakout | kKeepsItemsOpen },
    { "dl", kSpecial | kClosesParagraph | kScopedEnd | kBreakout },
    { "dt", kSpecial | kClosesParagraph | kBreakout | kImpliedEnd },
    { "em", kFormatting | kBreakout },
    { "embed", kVoid | kSpecial | kBreakout },
    { "fieldset", kSpecial | kClosesParagraph | kScopedEnd },
    { "figcaption", kSpecial | kClosesParagraph | kScopedEnd },
    { "figure", kSpecial | kClosesParagraph | kScopedEnd },
    { "font", kFormatting | kBreakoutWithAttributes },
    { "footer", kSpecial | kClosesParagraph | kScopedEnd },
    { "form", kSpecial | kClosesParagraph },
    { "frame", kVoid | kSpecial | kBuiltApart },
    { "frameset", kSpecial | kBuiltApart },
    { "h1", kSpecial | kClosesParagraph | kBreakout | kHeading },
    { "h2", kSpecial | kClosesParagraph | kBreakout | kHeading },
    { "h3", kSpecial | kClosesParagraph | kBreakout | kHeading },
    { "h4", kSpecial | kClosesParagraph | kBreakout | kHeading },
    { "h5", kSpecial | kClosesParagraph | kBreakout | kHeading },
    { "h6", kSpecial | kClosesParagraph | kBreakout | kHeading },
    { "head", kSpecial | kBreakout | kBuiltApart },
    { "header", kSpecial | kClosesParagraph | kScopedEnd },
    { "hgroup", kSpecial | kClosesParagraph | kScopedEnd },
    { "hr", kVoid | kSpecial | kClosesParagraph | kBreakout },
    { "html", kSpecial | kScopeBoundary | kTableScopeBoundary | kBuiltApart },
    { "i", kFormatting | kBreakout },
    { "iframe", kSpecial | kRawText },
    { "image", kVoid | kBuiltApart },
    { "img", kVoid | kSpecial | kBreakout },
    { "input", kVoid | kSpecial },
    { "isindex", kBuiltApart },
    { "keygen", kVoid | kSpecial | kBuiltApart },
    { "li", kSpecial | kClosesParagraph | kBreakout | kImpliedEnd },
    { "link", kVoid | kSpecial | kInHead },
    { "listing", kSpecial | kClosesParagraph | kScopedEnd | kBreakout },
    { "main", kSpecial | kClosesParagraph | kScopedEnd },
    { "marquee", kSpecial | kScopeBoundary | kMarker | kScopedEnd },
    { "menu", kSpecial | kClosesParagraph | kScopedEnd | kBreakout },
    { "menuitem", kBuiltApart },
    { "meta", kVoid | kSpecial | kBreakout | kInHead },
    { "nav", kSpecial | kClosesParagraph | kScopedEnd },
    { "nobr", kFormatting | kBreakout },
    { "noembed", kSpecial | kRawText },
    { "noframes", kSpecial | kRawText | kInHead },
    { "noscript", kSpecial },
    { "object", kSpecial | kScopeBoundary | kMarker | kScopedEnd },
    { "ol", kSpecial | kClosesParagraph | kScopedEnd | kBreakout },
    { "optgroup", kImpliedEnd | kBuiltApart },
    { "option", kImpliedEnd | kBuiltApart },
    { "p", kSpecial | kClosesParagraph | kBreakout | kImpliedEnd | kKeepsItemsOpen },
    { "param", kVoid | kSpecial },
    { "plaintext", kSpecial | kClosesParagraph | kBuiltApart },
    { "pre", kSpecial | kClosesParagraph | kScopedEnd | kBreakout },
    { "rb", kImpliedEnd | kRubyPart },
    { "rp", kImpliedEnd | kRubyPart },
    { "rt", kImpliedEnd | kRubyPart },
    { "rtc", kImpliedEnd | kRubyPart },
    { "ruby", kBreakout },
    { "s", kFormatting | kBreakout },
    { "script", kSpecial | kRawText | kInHead },
    { "section", kSpecial | kClosesParagraph | kScopedEnd },
    { "select", kSpecial | kBuiltApart },
    { "small", kFormatting | kBreakout },
    { "source", kVoid | kSpecial },
    { "span", kBreakout },
    { "strike", kFormatting | kBreakout },
    { "strong", kFormatting | kBreakout },
    { "style", kSpecial | kRawText | kInHead },
    { "sub", kBreakout },
    { "summary", kSpecial | kClosesParagraph | kScopedEnd },
    { "sup", kBreakout },
    { "table", kSpecial | kScopeBoundary | kTableScopeBoundary | kClosesParagraphUnlessQuirks | kBreakout },
    { "tbody", kSpecial | kTablePart },
    { "td", kSpecial | kScopeBoundary | kMarker | kTablePart },
    { "template", kSpecial | kScopeBoundary | kTableScopeBoundary | kMarker | kScopedEnd | kBuiltApart },
    { "textarea", kSpecial | kEscapableRawText | kBuiltApart },
    { "tfoot", kSpecial | kTablePart },
    { "th", kSpecial | kScopeBoundary | kMarker | kTablePart },
    { "thead", kSpecial | kTablePart },
    { "title", kSpecial | kEscapableRawText | kInHead },
    { "tr", kSpecial | kTablePart },
    { "track", kVoid | kSpecial },
    { "tt", kFormatting | kBreakout },
    { "u", kFormatting | kBreakout },
    { "ul", kSpecial | kClosesParagraph | kScopedEnd | kBreakout },
    { "var", kBreakout },
    { "wbr", kVoid | kSpecial },
    { "xmp", kSpecial | kClosesParagraph | kRawText },
};

// Names are ordered by character code, so digits come before letters (h6 before head) and a prefix
// before the longer name (col before colgroup). A new row put in the wrong place stops the build
// here; otherwise the search could miss names that are in the table.
static_assert(std::is_sorted(std::begin(kElementRules), std::end(kElementRules),
                  [](const ElementRules& a, const ElementRules& b) { return a.name < b.name; }),
    "the lookup is a binary search");

} // namespace

unsigned traits(std::string_view name)
{
    // Finds the first row whose name is not less than the wanted one, which need not be equal:
    // "bold" lands on br, and "DIV" lands on a, since capitals sort before small letters.
    const auto* found = std::lower_bound(std::begin(kElementRules), std::end(kElementRules), name,
        [](const ElementRules& rules, std::string_view wanted) { return rules.name < wanted; });
    // The end test has to come first, as a name past xmp leaves no row to read. The 0 for an
    // unknown name fails every mask, so such an element is treated as having none of the traits.
    return found != std::end(kElementRules) && found->name == name ? found->traits : 0;
}

// Unlike std::isspace in the C locale, this leaves out the vertical tab. The XHTML builder passes
// the function by name to std::all_of, so a second overload would make that call ambiguous.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// Bytes of a multi-byte UTF-8 character fail both ranges whether char is signed or not, so a name
// that starts with an accented letter is not taken as starting with a letter.
bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c)
{
    // For 'Q' this is 81 - 65 + 97 = 113, which is 'q'. The sum is an int, hence the cast back to
    // char.
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Changes A to Z alone and keeps the length, so UTF-8 sequences stay whole and a position in the
// result is the same position in the input.
std::string lower(std::string_view name)
{
    std::string lowered(name);
    for (char& c : lowered) {
        // A char argument picks the overload for one character, so this does not call itself.
        c = lower(c);
    }
    return lowered;
}

} // namespace kestrine::html_rules
