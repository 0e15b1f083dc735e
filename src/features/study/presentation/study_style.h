#pragma once

#include "core/design_system/tokens/app_colors.h"

#include <QColor>

namespace kestrine {

// The colours of the import, study and cards screens, by what they mean there.
struct StudyStyle final {
    StudyStyle() = delete;

    static QColor errorText() { return AppColors::color(ColorScheme::light().error); }
    static QColor secondaryText() { return AppColors::color(ColorScheme::light().onSurfaceVariant); }
    static QColor bodyText() { return AppColors::color(ColorScheme::light().onSurface); }
    static QColor accent() { return AppColors::color(ColorScheme::light().primary); }
    static QColor onAccent() { return AppColors::color(ColorScheme::light().onPrimary); }
    static QColor track() { return AppColors::color(ColorScheme::light().surfaceContainerHighest); }
    // Kind chips: the ground and text of the selected chip, the outline of the others.
    static QColor chipSelectedGround() { return AppColors::color(ColorScheme::light().secondaryContainer); }
    static QColor chipSelectedText() { return AppColors::color(ColorScheme::light().onSecondaryContainer); }
    static QColor chipOutline() { return AppColors::color(ColorScheme::light().outlineVariant); }

    // Icons of the study screens (Material Icons code points).
    static constexpr char16_t kLinkIcon = 0xe157;
    static constexpr char16_t kUploadIcon = 0xe2c6;
    static constexpr char16_t kScannerIcon = 0xe5fa;
    static constexpr char16_t kRefreshIcon = 0xe5d5;
    static constexpr char16_t kEditNoteIcon = 0xe745;
    static constexpr char16_t kMoreIcon = 0xe5d4;
    static constexpr char16_t kCardIcon = 0xe41d;
    static constexpr char16_t kSearchIcon = 0xe8b6;
};

} // namespace kestrine
