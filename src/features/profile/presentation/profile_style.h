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

} // namespace kestrine::profile_style
