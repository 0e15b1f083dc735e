#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>

namespace kestrine {

class HtmlNode;
class TextWork;

// What the book import and the web import do differently when they write a page as markdown.
struct HtmlMarkdownOptions {
    // h1 to this level are headings; a deeper heading is a paragraph of its words.
    int headingLevels = 6;
    // The items of an ordered list numbered (otherwise bulleted like any other list's).
    bool numberedItems = true;
    // The page's own white space as written, except that a run of it holding a line break is one
    // line break; otherwise every run of two or more white space characters is one space.
    bool keepSpaces = false;
    // Elements left out with all they hold, besides those no browser shows (scripts, styles,
    // templates, frames' fallback text, ...).
    QStringList leftOut;
    // The address a link ("a") or a picture (pictureAttribute) is written with. None keeps a link's
    // words without an address and leaves a picture out; so does a link address that
    // isLinkAddress refuses, whatever the import.
    std::function<std::optional<QString>(const HtmlNode&)> linkAddress;
    std::function<std::optional<QString>(const HtmlNode&)> pictureAddress;
    // The bytes of the page the nodes were read from (HtmlDocument::sourceBytes): what the writer
    // may write follows from them (HtmlMarkdownWriter::outputBound).
    qsizetype pageBytes = 0;
    // A bound of the caller's own on the characters written, when it is lower.
    qsizetype maxOutput = std::numeric_limits<qsizetype>::max();
    // Where the writer's work is counted (nodes walked, marks settled), and the stop asked of it
    // (an import the learner stopped): the writer ends within the page with TextWork::Stopped. None:
    // counted for no one, never stopped.
    TextWork* work = nullptr;
};

// Writes an HTML tree as markdown: the one writer of both imports. Lossy in structure, never in the
// words: what a browser shows as words shows as the same words, in the same order, once the markdown
// is rendered.
//
// - Words stay apart wherever a browser parts them (blocks, list items, table cells, <br>) and
//   together where the page writes them together: the white space of the page between two pieces
//   (text, marks, links, code) is one space, and none is added where it has none.
// - Headings, paragraphs, lists (nested as the page nests them), quotations, rules and code blocks
//   keep their structure, inside one another too; a table keeps its rows as lines and its cells'
//   words apart, the blocks inside a cell on lines of their own. Marks, links, code and pictures
//   are written inline; what is inside them is walked, so a <br> in a mark or a link is a line
//   break of it, and a block in it parts its words.
// - Text that markdown would read as syntax is escaped by where it stands: everywhere the
//   characters of marks, code, links, tables and formulas, "<" and character references; at the
//   start of a line what would begin a block; never right after "http://" and the like (markdown
//   keeps a backslash there as text: the colon is escaped instead).
// - A mark that markdown could not open or close where it stands gives up the punctuation at its
//   ends to its neighbours, or is no mark; two marks of one kind side by side are one.
// - What it writes grows at most linearly with the page: the marks of containers that lines carry
//   take at most kMarksPerByte characters for each byte of the page (and kMarksBase more; past that,
//   containers are written without their marks, their words kept), and the whole markdown at most
//   outputBound() characters, checked as each line is written and as each link or picture is made:
//   past it the writer throws TooLarge. It walks the tree without recursion, so a page nested as
//   deep as the parser allows needs no more of the thread's stack than a flat one.
// - Its work grows linearly with the page too: each node is walked a few times, and the marks of a
//   paragraph are settled in steps of which each atom takes a few (HtmlMarkdownOptions::work).
class HtmlMarkdownWriter final {
public:
    static constexpr qsizetype kOutputPerByte = 8;
    static constexpr qsizetype kOutputBase = qsizetype(64) << 10;
    static constexpr qsizetype kMarksPerByte = 2;
    static constexpr qsizetype kMarksBase = qsizetype(4) << 10;
    // The most characters a page of `pageBytes` bytes may write as markdown.
    static qsizetype outputBound(qsizetype pageBytes);

    // A page would write more than its bound. A std::bad_alloc: the page needs more memory than it
    // may take.
    class TooLarge final : public std::bad_alloc {
    public:
        const char* what() const noexcept override;
    };

    explicit HtmlMarkdownWriter(HtmlMarkdownOptions options);
    ~HtmlMarkdownWriter();
    HtmlMarkdownWriter(const HtmlMarkdownWriter&) = delete;
    HtmlMarkdownWriter& operator=(const HtmlMarkdownWriter&) = delete;

    // Writes the node and everything below it after what was written before.
    void write(const HtmlNode& node);
    // Writes the node's children.
    void writeChildren(const HtmlNode& node);
    // The markdown written so far, trimmed; the writer starts anew.
    QString take();

    // The words a browser shows of the node, on one line (blocks, items, cells and <br> part them
    // with a space; scripts, styles and the like left out): a chapter's title from its heading.
    static QString oneLineText(const HtmlNode& node);

    // The attribute naming the picture an element shows: an img's "src", an SVG image's "href" (or
    // the older "xlink:href", as common EPUB producers draw a cover); empty for any other element.
    static QString pictureAttribute(const HtmlNode& element);
    // Whether a link may lead to the address: a web or mail address, or a path relative to the page.
    // Any other scheme (a script, data, a local file) may run code or reach what the page should
    // not. The scheme is read as a browser reads it: blanks around it and tabs and line breaks
    // inside do not count.
    static bool isLinkAddress(QStringView address);
    // The address an attribute names as a browser reads it: without the blanks and control
    // characters around it, and without tabs and line breaks inside.
    static QString attributeAddress(QStringView address);
    // Whether the page hides the element with all it holds, as the writer leaves it out: its
    // `hidden` attribute, or `display: none` in its style attribute.
    static bool isHiddenByPage(const HtmlNode& element);
    // What the element's style attribute makes of the visibility of its words: hidden
    // (`visibility: hidden` or `collapse`), visible again inside a hidden element, or none: its
    // parent's.
    static std::optional<bool> wordsVisibility(const HtmlNode& element);

private:
    class Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace kestrine
