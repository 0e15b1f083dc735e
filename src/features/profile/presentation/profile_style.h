#pragma once

#include "core/design_system/tokens/app_colors.h"

#include <QColor>

namespace kestrine::profile_style {

inline constexpr int kAvatarDiameter = 56;
inline constexpr int kMenuIconBox = 40;

inline QColor muted()
{
    return AppColors::color(ColorScheme::light().onSurfaceVariant);
}

// The small tinted square behind a menu icon, and the icon on it.
inline QColor menuIconGround()
{
    QColor color = AppColors::color(ColorScheme::light().primary);
    color.setAlphaF(0.1f);
    return color;
}
inline QColor menuIcon()
{
    return AppColors::color(ColorScheme::light().primary);
}

// Material icon code points of the profile tab.
namespace glyph {
inline constexpr char16_t kSettings = 0xe8b8;
inline constexpr char16_t kPremium = 0xe7af;
inline constexpr char16_t kSync = 0xe627;
inline constexpr char16_t kSystemUpdate = 0xe62a;
inline constexpr char16_t kChevronRight = 0xe5cc;
} // namespace glyph

} // namespace kestrine::profile_style
