#pragma once

#include "shared/markdown/markdown_image.h"
#include "shared/markdown/markdown_sheet.h"

#include <QColor>
#include <QFont>

#include <functional>

namespace kestrine {

// The text look a markdown document is built in. Headings, code and quotes derive from it.
struct MarkdownStyle {
    QFont font;
    QColor textColor;
    // Line height as a multiple of the font's natural line spacing; 1 for single spacing.
    qreal lineHeight = 1.5;
    // Of the screen the document will be shown on (formula pictures are drawn for it); 0: the
    // application's.
    qreal devicePixelRatio = 0;
    // Measures of a screen's own for paragraphs, headings and quotes; none keeps the derived ones.
    std::optional<MarkdownSheet> sheet {};

    // The body text of the application's theme.
    static MarkdownStyle standard();
};

using MarkdownImageHook = std::function<MarkdownImage(const MarkdownImageRequest&)>;

// What a renderer does. The book reader turns math and code highlighting off, so "$5 or $10" stays
// text and code stays plain.
struct MarkdownOptions {
    MarkdownStyle style = MarkdownStyle::standard();
    // TeX between $…$ and $$…$$ is typeset.
    bool math = true;
    // Fenced code that names a language is coloured.
    bool highlightCode = true;
    // Supplies each image; without a hook an image shows its alternative text.
    MarkdownImageHook images;
};

} // namespace kestrine
