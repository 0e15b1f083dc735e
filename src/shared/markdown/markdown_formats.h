#pragma once

#include "shared/markdown/markdown_options.h"

#include <QLatin1StringView>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextFormat>
#include <QTextFrameFormat>
#include <QTextListFormat>
#include <QTextTableFormat>

namespace kestrine {

// Properties the renderer leaves on its formats, so callers, tests and the copy of a selection can
// tell what a piece of the document stands for.
enum MarkdownProperty : int {
    // On an object (formula, image): the text it stands for when copied ("$x^2$", the image's alt).
    kMarkdownSourceProperty = QTextFormat::UserProperty + 0x4D40,
    // On a formula placeholder: the key of its typesetting request.
    kMarkdownMathKeyProperty,
    // Keeps two neighbouring placeholders of the same formula in separate fragments.
    kMarkdownMathSerialProperty,
    // On a formula object: the distance from its picture's top to the formula's baseline.
    kMarkdownMathBaselineProperty,
    // On a frame: which markdown block it is (MarkdownBlockKind).
    kMarkdownBlockKindProperty,
    // On a code frame: the language named by the fence.
    kMarkdownCodeLanguageProperty,
    // On a quote frame of a style sheet: the colour and width of the rule the view draws at its left.
    kMarkdownQuoteRuleColorProperty,
    kMarkdownQuoteRuleWidthProperty,
    // On text: a run shown with breaks (a kShownBreak every few graphemes) that copies without them.
    kMarkdownShownBreaksProperty,
    // On a block: it goes on the block before it, split off so that no block is laid out past
    // kMarkdownLongestBlock; it copies without a line break before it.
    kMarkdownContinuedBlockProperty,
};

enum class MarkdownBlockKind { Code = 1, Quote = 2 };

// Every format of a rendered document, derived from one style. Colours come from MarkdownColors.
// Text formats carry sizes, weights and colours; the family is the document's default font's (the
// style's font, which renderDocument sets and composing callers set themselves).
class MarkdownFormats final {
public:
    explicit MarkdownFormats(const MarkdownStyle& style);

    const MarkdownStyle& style() const { return _style; }

    QTextCharFormat text() const;
    QTextCharFormat inlineCode() const;
    QTextCharFormat link(const QString& href) const;
    QTextCharFormat muted() const;
    QTextCharFormat quote() const;
    QTextCharFormat headingText(int level) const;
    QTextCharFormat codeText() const;
    QTextCharFormat tableHeaderText() const;

    QTextBlockFormat paragraph() const;
    // A paragraph inside a quote.
    QTextBlockFormat quoteParagraph() const;
    QTextBlockFormat heading(int level) const;
    QTextBlockFormat codeLine() const;
    QTextBlockFormat rule() const;
    QTextBlockFormat collapsed() const;

    QTextFrameFormat codeFrame(const QString& language) const;
    QTextFrameFormat quoteFrame() const;
    QTextTableFormat table(int columns) const;
    QTextTableCellFormat headerCell() const;
    QTextListFormat list(bool ordered, int depth) const;

    // The colour, weight and slant of one highlight.js scope ("keyword", "title.function", ...), from
    // the one table of code colours; empty for scopes that stay in the code's own colour.
    static QTextCharFormat codeRun(QLatin1StringView scope);
    // A formula not shown as a picture, in the error colour: its source with the reason (a sentence
    // of ours) as the tooltip, or a message of ours with its source as the tooltip.
    static QTextCharFormat mathError(const QTextCharFormat& base, const QString& tip);

private:
    const MarkdownTextLook* sheetHeading(int level) const;

    MarkdownStyle _style;
};

} // namespace kestrine
