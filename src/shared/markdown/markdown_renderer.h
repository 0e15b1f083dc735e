#pragma once

#include "shared/markdown/markdown_options.h"

#include <QByteArray>
#include <QString>

class QTextCursor;
class QTextDocument;

namespace kestrine {

// The one markdown renderer of the application: md4c's reading of the text (CommonMark with tables,
// task lists, strikethrough, autolinks and TeX math; raw HTML stays text) built into a QTextDocument.
//
// Callers compose: render() appends at a cursor, so a screen can put its own blocks, frames (cards)
// and custom objects between and around rendered pieces of markdown in one document, and the reader
// can select across all of them. Images come through the options' hook.
//
// Formulas and code colours come from a script engine on a worker thread and never block: what is
// cached is built at once, anything else shows a placeholder (the formula's source, plain code) that
// the document's MarkdownLiveUpdates replaces when the answer comes (see docs/design/markdown.md).
class MarkdownRenderer final {
public:
    explicit MarkdownRenderer(MarkdownOptions options = {});

    const MarkdownOptions& options() const { return _options; }

    // Appends the markdown at the cursor, inside whatever frame, cell or block the cursor is in, and
    // leaves the cursor after it. A non-empty block at the cursor is ended first. The text takes its
    // family from the document's default font, which should be the style's.
    void render(QTextCursor& cursor, const QString& markdown) const;

    // Replaces the document's content with the markdown (and sets the document's default font).
    void renderDocument(QTextDocument& document, const QString& markdown) const;

private:
    MarkdownOptions _options;
};

// How deep quotes and lists nest, together: the depth at which the HTML and JSON readers stop too.
// Qt lays nested frames out recursively, so a deeper nest from outside would overflow the stack;
// levels below this one are built at the deepest level, their text kept.
inline constexpr int kMarkdownMaxNesting = 512;

// How many frames (quotes, code blocks, tables) one frame holds side by side. Qt 6.4 finds each new
// frame's place by going over its parent's frames one by one, so frames side by side cost the square
// of their number (16 000 code blocks took 18 s to build, 16 000 tables 46 s); past this many, a quote
// is built flat (as past kMarkdownMaxNesting), a code block as its lines without their box and a
// table in a block of its own (one that needs Qt's table as rows of text), their text kept.
inline constexpr int kMarkdownMaxFramesSideBySide = 1024;

// The longest formula (its TeX, in UTF-16 code units) sent to the math worker. MathJax's work grows
// faster than a formula's length (4 KB of "x + x + ..." took 3.4 s, 16 KB 62 s and 128 MB), where a
// learner's longest (an aligned derivation, a large matrix) stays well within; a longer one is shown
// as its source.
inline constexpr int kMarkdownMaxFormulaLength = 4096;

// How many spans of emphasis (italic, bold, struck out, inline code) and links one block (a
// paragraph, a heading, a list item's text, a table's cell) shows in their look. Each is a format of
// its own, which Qt stores, lays out and shapes apart: a megabyte of "a**b" side by side (131 000
// bold spans in one paragraph) took eight times the same bytes as words to show, where a learner's
// paragraph holds a few dozen. Later spans of the block show as the text around them, every
// character kept (a link's label without its address).
inline constexpr int kMarkdownSpansPerBlock = 1024;

// md4c's flags for the options: the dialect every build of markdown reads.
unsigned markdownParserFlags(const MarkdownOptions& options);

// The UTF-8 text md4c reads for `markdown`. With math on, a single "$" that cannot open or close
// inline math by the usual TeX guards (an opening one not followed by white space, a closing one
// not preceded by white space nor followed by a digit) comes escaped, so "$5 and $10" stays text;
// "\$" is a dollar sign, and "$$…$$" is left to md4c.
QByteArray markdownParserInput(const QString& markdown, const MarkdownOptions& options);
// The same for md4c's `flags` (markdownParserFlags of the options), for a thread that holds no options.
QByteArray markdownParserInput(const QString& markdown, unsigned flags);

// How many bare web addresses ("www.…", "https://…") of one paragraph md4c reads as addresses: it
// finds each one in time that grows with those after it, so later ones show as text.
inline constexpr int kMarkdownBareAddressesPerBlock = 64;

// The text with each bare address past the first kMarkdownBareAddressesPerBlock of its paragraph
// escaped (for md4c reading with `flags`); the text itself when no paragraph has that many.
QByteArray markdownBoundBareAddresses(QByteArray utf8, unsigned flags);

// Whether a document still shows placeholders that the script worker will replace.
bool markdownDocumentPending(const QTextDocument& document);

} // namespace kestrine
