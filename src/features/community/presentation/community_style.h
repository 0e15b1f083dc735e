#pragma once

#include <QColor>

namespace kestrine {

// Colours only the community screens use; everything shared comes from the design tokens.
struct CommunityStyle final {
    CommunityStyle() = delete;

    // The "免费" badge and the "已导入" state of the import button.
    static constexpr QRgb kSuccessText = 0xFF2E7D32;
    static constexpr QRgb kSuccessGround = 0xFFE8F5E9;

    // Sizes in logical pixels.
    static constexpr int kPagePadding = 16;
    static constexpr int kSearchWidth = 320;
    static constexpr int kSearchHeight = 36;
    static constexpr int kFilterGap = 16;
    static constexpr int kAvatarSize = 22;
};

} // namespace kestrine
