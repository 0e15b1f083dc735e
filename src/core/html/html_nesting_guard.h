#pragma once

#include <string>
#include <string_view>

namespace kestrine {

// Gumbo spends time in the square of how deep its open elements go (a scope check walks them for
// every tag) and in the square of how many attributes a tag has (each new one is compared with all
// before it), so a small hostile page can hold the parse for minutes. This pass reads the HTML's
// tags once, follows roughly how the tree would nest, and writes the input again without the start
// tags that would go deeper than `maxDepth` (and their end tags), without the attributes of a tag
// beyond `maxAttributes`, and without formatting start tags past kMaxActiveFormatting. Text and everything at a normal
// depth pass unchanged, so a sane page is parsed exactly as before. `withoutFormatting` also drops every inline
// formatting tag (b, i, font, a, …): the retry after a parse that grew out of bounds by copying such elements over and
// over. `xhtml` reads the page as XHTML means it where HTML would read it otherwise: a non-void
// element closed in its start tag ("<a/>", "<div/>") is written with its end tag, a CDATA section
// is the text it holds wherever it stands, and "<br></br>" is one break.
struct HtmlNestingGuard final {
    // The tree builder copies unclosed inline formatting elements (b, i, font, …) into the text
    // that follows them, each of them every time, so a run of them with different attributes
    // multiplies the tree. A formatting start tag is left out while this many are active.
    static constexpr int kMaxActiveFormatting = 16;

    struct Result {
        // The input as it is to be parsed; empty when it stays as it was.
        std::string html;
        // Whether any tag or attribute was left out.
        bool changed = false;
    };

    static Result apply(
        std::string_view html, int maxDepth, int maxAttributes, bool withoutFormatting = false, bool xhtml = false);
};

} // namespace kestrine
