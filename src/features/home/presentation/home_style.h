#pragma once

#include <QColor>

namespace kestrine {

// Colours and sizes only the material centre uses; the brand green and the greys come from the
// design tokens.
struct HomeStyle final {
    HomeStyle() = delete;

    // Placeholder covers: warm for a book, cool for anything else.
    static constexpr QRgb kBookCoverTint = 0xFFEDE7DD;
    static constexpr QRgb kArticleCoverTint = 0xFFE3EAF0;
    // The kind tags.
    static constexpr QRgb kBookTagText = 0xFFE67E22;
    static constexpr QRgb kBookTagGround = 0xFFFDF0E1;
    static constexpr QRgb kArticleTagText = 0xFF3B82C4;
    static constexpr QRgb kArticleTagGround = 0xFFE6F0FA;
    // The menu button over a cover: dark and see-through.
    static constexpr QRgb kMenuButtonGround = 0x73000000;
    // The selected category chip.
    static constexpr QRgb kChipSelectedGround = 0x1F40B883;

    // Sizes in logical pixels.
    static constexpr int kGridSideMargin = 32;
    static constexpr int kGridTopMargin = 16;
    static constexpr int kGridBottomMargin = 32;
    static constexpr int kGridGap = 12;
    // Each cell's width over its height.
    static constexpr double kCellAspect = 0.52;
    static constexpr int kActionHeight = 26;
};

} // namespace kestrine
