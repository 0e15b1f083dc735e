/*
 * Shared colours, sizes, the logo path and icon code points for the account screens. Colours are
 * 0xAARRGGBB values, all fully opaque here.
 */
#pragma once

#include <QColor>

namespace kestrine::auth_style {

// The sign-in screens keep their own brand teal and paper background.
inline constexpr QRgb kPageBackground = 0xFFFBFCF7;
inline constexpr QRgb kBrand = 0xFF16A39C;
inline constexpr QRgb kTitle = 0xFF1D2522;
inline constexpr QRgb kMuted = 0xFF6B7572;
inline constexpr QRgb kFieldBorder = 0xFFDDE3E0;
inline constexpr QRgb kErrorBackground = 0xFFFDECEC;
inline constexpr QRgb kErrorText = 0xFFC62828;
inline constexpr int kCardMaxWidth = 480;

inline QColor brand(double opacity = 1.0)
{
    QColor color = QColor::fromRgba(kBrand);
    // Replaces the constant's own alpha, so brand(0.5) is the same teal at half opacity; the value
    // must lie between 0 and 1.
    color.setAlphaF(float(opacity));
    return color;
}

inline const char* const kLogoResource = ":/assets/images/kestrine_logo_horizontal.svg";

// Material icon code points of the sign-in screens.
namespace glyph {
// Each code point must fit one UTF-16 unit to be a char16_t; a value above 0xFFFF would need a
// wider type.
inline constexpr char16_t kMail = 0xe0be;
inline constexpr char16_t kLock = 0xe897;
inline constexpr char16_t kVisibility = 0xe8f4;
inline constexpr char16_t kVisibilityOff = 0xe8f5;
inline constexpr char16_t kArrowForward = 0xe5c8;
inline constexpr char16_t kArrowBack = 0xe5c4;
inline constexpr char16_t kCheck = 0xe5ca;
inline constexpr char16_t kSparkle = 0xe65f;
inline constexpr char16_t kPerson = 0xe7fd;
inline constexpr char16_t kBadge = 0xea67;
inline constexpr char16_t kGlobe = 0xe80b;
inline constexpr char16_t kTranslate = 0xe8e2;
inline constexpr char16_t kChatBubble = 0xe0cb;
} // namespace glyph

} // namespace kestrine::auth_style
