#pragma once

namespace kestrine {

// Sizes only the income screen uses, in logical pixels; its colours all come from the design tokens.
struct IncomeStyle final {
    IncomeStyle() = delete;

    static constexpr int kSectionGap = 12;
    static constexpr int kBalancePadding = 20;
    static constexpr int kTileGap = 8;
    static constexpr int kSegmentHeight = 36;
    static constexpr int kEntryIconSize = 24;
    static constexpr int kDialogFieldHeight = 44;
};

} // namespace kestrine
