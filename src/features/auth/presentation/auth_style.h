#pragma once

#include <QColor>

// The look that only the sign-in screens have: their own brand teal on a paper background, with
// the ink colours, borders, shadows and corner radii of their cards. Shared colours, fonts and
// icons come from the design-system tokens.
namespace kestrine::auth_style {

inline constexpr QRgb kPageBackground = 0xFFFBFCF7;
inline constexpr QRgb kBrand = 0xFF16A39C;
inline constexpr QRgb kBrandHover = 0xFF13938D;
// What stands on the brand colour (the submit button's label, arrow and spinner, the tick).
inline constexpr QRgb kOnBrand = 0xFFFFFFFF;
// The submit button while it works: the brand at 65 %.
inline constexpr QRgb kBrandBusy = 0xA516A39C;
// The eyebrow badge: the brand at 10 %.
inline constexpr QRgb kBadgeGround = 0x1916A39C;

inline constexpr QRgb kTitle = 0xFF1D2522;
inline constexpr QRgb kMuted = 0xFF6B7572;
inline constexpr QRgb kFieldIcon = 0xFF8A9490;
inline constexpr QRgb kFieldBorder = 0xFFDDE3E0;
inline constexpr QRgb kCardBorder = 0xFFECEFED;
inline constexpr QRgb kFeatureCardBorder = 0xFFE6ECE9;
// Soft shadows in the ink green.
inline constexpr QRgb kCardShadow = 0x16162824;
inline constexpr QRgb kFeatureCardShadow = 0x14162824;
// The slider knob's shadow on the captcha track.
inline constexpr QRgb kKnobShadow = 0x12000000;

inline constexpr QRgb kErrorBackground = 0xFFFDECEC;
inline constexpr QRgb kErrorText = 0xFFC62828;

inline constexpr int kCardMaxWidth = 480;
inline constexpr int kCardRadius = 24;
inline constexpr int kFeatureCardRadius = 18;
inline constexpr int kFieldRadius = 12;
inline constexpr int kButtonRadius = 14;
inline constexpr int kBadgeRadius = 14;
inline constexpr int kErrorBoxRadius = 10;

inline const char* const kLogoResource = ":/assets/images/kestrine_logo_horizontal.svg";

} // namespace kestrine::auth_style
