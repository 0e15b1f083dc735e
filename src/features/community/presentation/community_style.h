#pragma once

#include <QColor>

namespace kestrine {

// Colours only the community screens use; everything shared comes from the design tokens.
struct CommunityStyle final {
    CommunityStyle() = delete;

    // The "免费" badge and the "已导入" state of the import button.
    static constexpr QRgb kSuccessText = 0xFF2E7D32;
    static constexpr QRgb kSuccessGround = 0xFFE8F5E9;
    // The cover box of the publish page: a light grey ground in a thin grey frame.
    static constexpr QRgb kCoverGround = 0xFFF5F5F5;
    static constexpr QRgb kCoverBorder = 0xFFE0E0E0;
    // The round remove button over a chosen cover.
    static constexpr QRgb kCoverRemoveGround = 0x8A000000;

    // Sizes in logical pixels.
    static constexpr int kPagePadding = 16;
    static constexpr int kSearchWidth = 320;
    static constexpr int kSearchHeight = 36;
    static constexpr int kFilterGap = 16;
    static constexpr int kAvatarSize = 22;
    static constexpr int kCoverHeight = 140;
    static constexpr int kCoverRadius = 12;
    static constexpr int kCoverRemoveSize = 28;
};

} // namespace kestrine
