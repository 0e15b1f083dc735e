#pragma once

#include <QColor>
#include <QFont>

#include <array>
#include <optional>

namespace kestrine {

// The look of one kind of block, in logical pixels. A size of 0 keeps the renderer's own.
struct MarkdownTextLook {
    qreal pixelSize = 0;
    QFont::Weight weight = QFont::Normal;
    bool italic = false;
    // Invalid: the style's text colour.
    QColor color {};
    // A multiple of the size (as in CSS); 0 keeps the style's line height.
    qreal lineHeight = 0;
    qreal spaceAbove = 0;
    qreal spaceBelow = 0;
};

// A quote drawn as a rule at its left edge instead of the renderer's shaded box.
struct MarkdownQuoteLook {
    MarkdownTextLook text {};
    QColor rule {};
    qreal ruleWidth = 0;
    // From the rule's right edge to the text.
    qreal paddingLeft = 0;
    qreal spaceBelow = 0;
};

// A style sheet for screens that want their own measures for the common blocks (the book reader).
// List bullets take the paragraph's size. Blocks without an entry keep the renderer's look.
struct MarkdownSheet {
    MarkdownTextLook paragraph {};
    // Levels 1 to 6.
    std::array<std::optional<MarkdownTextLook>, 6> headings {};
    std::optional<MarkdownQuoteLook> quote {};
};

} // namespace kestrine
