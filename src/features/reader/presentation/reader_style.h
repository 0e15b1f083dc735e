#pragma once

#include <QRgb>

namespace kestrine {

// Colours and sizes that only the document reader uses. Shared ones come from the design tokens.
struct ReaderStyle final {
    ReaderStyle() = delete;

    // The reading text.
    static constexpr QRgb kText = 0xFF282621;
    static constexpr int kTextPixelSize = 20;
    // Line height: 1.85 times the font size.
    static constexpr double kLineHeightFactor = 1.85;
    static constexpr int kLinePixelHeight = 37;
    static constexpr int kEmphasisWeight = 600;

    // The text column: at most this wide, with this much room left and right of it and above and
    // below the text.
    static constexpr int kMaxColumnWidth = 760;
    static constexpr int kSidePadding = 24;
    static constexpr int kVerticalPadding = 32;

    // Blocks of the windowed pane.
    static constexpr int kBlockCharacters = 8000;

    // The split of the two-column layout.
    static constexpr int kHandleWidth = 16;
    static constexpr int kHandleGripSize = 14;
    // The narrow layout's sheet: the text keeps the body but this strip at the bottom.
    static constexpr int kSheetReservedHeight = 64;
    static constexpr double kSheetMinShare = 0.12;
    static constexpr double kSheetMaxShare = 0.75;
    static constexpr int kSheetRadius = 24;
    static constexpr int kSheetElevation = 8;

    // The grip bar at the top of the side panels.
    static constexpr int kGripBarWidth = 40;
    static constexpr int kGripBarHeight = 4;

    // The reader's own dialogs.
    static constexpr int kDialogContentWidth = 640;
};

} // namespace kestrine
