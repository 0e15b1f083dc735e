#pragma once

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_radii.h"

#include <QColor>
#include <QString>

namespace kestrine::settings_style {

// The green of a success message; failures use the scheme's error colour.
inline constexpr QRgb kSuccess = 0xFF2E7D32;

// Widths and gaps of the page, in logical pixels.
inline constexpr int kContentMaxWidth = 820;
inline constexpr int kSectionGap = 16;
inline constexpr int kAvatarDiameter = 64;

inline QColor tinted(QRgb rgba, double opacity)
{
    QColor color = AppColors::color(rgba);
    color.setAlphaF(float(opacity));
    return color;
}

// The accent and its pale ground (avatar, selected level tile).
inline QColor accent()
{
    return AppColors::color(ColorScheme::light().primary);
}
inline QColor paleAccent()
{
    return tinted(ColorScheme::light().primary, 0.1);
}
inline QColor muted()
{
    return AppColors::color(ColorScheme::light().onSurfaceVariant);
}

// Text fields and drop-downs inside the section cards: outlined, so they stand out on the white card.
inline QString fieldStyleSheet()
{
    const ColorScheme& s = ColorScheme::light();
    // A masked field shows each character as "•" (U+2022).
    return QStringLiteral("QLineEdit, QComboBox { border: 1px solid %1; border-radius: %2px; padding: 8px 12px;"
                          " background: %3; min-height: 22px; lineedit-password-character: 8226; }"
                          "QLineEdit:focus, QComboBox:focus { border: 2px solid %4; padding: 7px 11px; }"
                          "QComboBox::drop-down { border: none; width: 32px; }")
        .arg(AppColors::color(s.outlineVariant).name())
        .arg(AppRadii::kInput)
        .arg(AppColors::color(AppColors::kInputFill).name(), AppColors::color(s.primary).name());
}

} // namespace kestrine::settings_style
