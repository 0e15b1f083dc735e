#pragma once

// What each element is to the HTML markdown writer: a block, a list, a mark, a picture, left out...

#include <QString>

#include <optional>

namespace kestrine {

class HtmlNode;

namespace markdown_writer {

// What an element is to the writer.
enum class MwTag {
    Transparent, // its content, as if it were not there (span, font, a without address, ...)
    Hidden, // never shown: left out with all it holds
    Break,
    Picture,
    Strong,
    Emphasis,
    Link,
    Code,
    Heading,
    Preformatted,
    List,
    Item,
    Quote,
    Table,
    Row,
    Cell,
    Rule,
    Block, // any other element that a browser shows as a block of its own
};

MwTag mwTagOf(QStringView name);
// The same for an element's name, quicker for the names the parsers share.
MwTag mwTagOf(const QString& name);

// Whether a browser never shows the element, whose name alone (mwTagOf) does not tell: what SVG
// never renders (its title, description, metadata, definitions, ...), a formula's annotations (the
// children of a MathML semantics or maction but its first), and the cases of an EPUB switch (the
// reader renders none of the namespaces a case asks for, so it shows the switch's default), told by
// their namespace (HtmlNode::inEpubNamespace), not by the prefix a page gives them.
bool mwIsNeverShown(const HtmlNode& element);

// Whether the page hides the element with all it holds: its `hidden` attribute (an HTML element's,
// unless its style attribute gives it a display of its own; so a dialog that is not open, and an
// SVG element's display attribute of "none"), or `display: none` in its style
// attribute (the last declaration of it, an important one before any other). An EPUB navigation
// document hides its landmarks and page list so.
bool mwIsHiddenByPage(const HtmlNode& element);

// Whether a child of an SVG switch is a branch the browser does not render: one whose conditions
// fail, or any after the first whose conditions hold.
bool mwIsOtherSwitchBranch(const HtmlNode& element);

// Whether an element a browser lays out inline stands apart from the words around it all the same:
// a ruby's annotation set over its base (without the parenthesis a browser without ruby layout
// shows), the parts of a MathML fraction and what is set under, over or as an index, and text for
// screen readers only, which is placed out of sight and read aloud with a pause: kept, its words
// apart (a reader reads the page's words, and "Posted onMonday" is none).
bool mwStandsApart(const HtmlNode& element);
// Text for screen readers only: an element of a class sites give it ("sr-only",
// "visually-hidden", "screen-reader-text", ...) or clipped to nothing by its style attribute.
bool mwIsScreenReaderText(const HtmlNode& element);

// What the element's style attribute makes of the visibility of its words and pictures: hidden
// (`visibility: hidden` or `collapse`), visible again inside a hidden element (`visible`), or, as
// most elements, what its parent's is (none). A hidden element still parts words as it would.
std::optional<bool> mwVisibility(const HtmlNode& element);

// What an element is to the writer, its name and its place told together: an SVG text is laid out
// apart from the words around it (a block), where other SVG elements are read inline.
MwTag mwTagOfElement(const HtmlNode& element);

// Whether an SVG text span starts a line of its own, its words apart from those before it: its `dy`
// is not 0, or its `y` is not where the span before it (else its parent, else 0) placed the words.
// Spans placed along one line (a word kerned piece by piece) stay one word.
bool mwStartsSvgLine(const HtmlNode& element);

// Whether an element of this kind stands among the words around it (rather than apart).
bool mwIsInline(MwTag tag);

// A paragraph of code (class "code"): written as a code block.
bool mwIsCodeParagraph(const HtmlNode& element);

// An SVG image: a picture, as common EPUB producers draw the cover.
bool mwIsSvgPicture(const HtmlNode& element);
// See HtmlMarkdownWriter::pictureAttribute.
QString mwPictureAttribute(const HtmlNode& element);

} // namespace markdown_writer

} // namespace kestrine
