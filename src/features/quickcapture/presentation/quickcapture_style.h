/*
 * Holds the colours, sizes and icon code points that the quick capture widgets draw with, all as
 * compile-time constants. Colours are kept as QRgb words and turned into a QColor by color() where
 * they are used.
 */
#pragma once

#include "core/design_system/tokens/app_colors.h"

#include <QColor>

namespace kestrine::quickcapture_style {

// Colours only quick capture uses.
inline constexpr QRgb kBubbleGreen = AppColors::kBrand;
inline constexpr QRgb kBadgeText = 0xFF757575;
// The top byte of a QRgb is its alpha: 0x42 is 66 of 255, so this is black at about 26 percent.
inline constexpr QRgb kBubbleShadow = 0x42000000;
inline constexpr QRgb kPreviewBackground = 0xFF000000;
inline constexpr QRgb kPreviewPanel = 0xFF1E1E1E;
inline constexpr QRgb kPreviewText = 0xFFFFFFFF;
// White at 0xB3, 179 of 255 or about 70 percent, so the ground behind it shows through. The code
// that uses such a value has to keep its alpha.
inline constexpr QRgb kPreviewSubtitle = 0xB3FFFFFF;
inline constexpr QRgb kPreviewField = 0x1AFFFFFF;
inline constexpr QRgb kPreviewHint = 0x80FFFFFF;
inline constexpr QRgb kLocationCard = 0xFFFEF3C7;
inline constexpr QRgb kLocationAccent = 0xFFA16207;
inline constexpr QRgb kLogGrey = 0xFF9E9E9E;
inline constexpr QRgb kPlaceholderGround = 0xFFEEEEEE;
inline constexpr QRgb kLogBackground = 0xFFFFFFFF;

// Sizes in logical pixels.
inline constexpr int kBubbleDiameter = 56;
inline constexpr int kBubbleIconSize = 26;
inline constexpr int kShotPhotoHeight = 220;
inline constexpr int kShotPlaceholderHeight = 120;
inline constexpr int kCardRadius = 12;

inline QColor color(QRgb rgba)
{
    return AppColors::color(rgba);
}

// Material icon code points of the capture screens.
namespace glyph {
inline constexpr char16_t kCamera = 0xe3b0;
inline constexpr char16_t kGallery = 0xe413;
inline constexpr char16_t kTimeline = 0xe922;
inline constexpr char16_t kPlace = 0xe55f;
inline constexpr char16_t kMyLocation = 0xe55c;
inline constexpr char16_t kCheck = 0xe5ca;
inline constexpr char16_t kBrokenImage = 0xe3ad;
} // namespace glyph

} // namespace kestrine::quickcapture_style
