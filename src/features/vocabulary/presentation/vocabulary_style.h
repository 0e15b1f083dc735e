#pragma once

#include "core/design_system/tokens/app_colors.h"

#include <QColor>

namespace kestrine {

// The colours of the vocabulary screens, by what they mean there.
struct VocabularyStyle final {
    VocabularyStyle() = delete;

    // The result of an import: a failure, and anything else.
    static QColor failureText() { return AppColors::color(ColorScheme::light().error); }
    static QColor resultText() { return AppColors::color(ColorScheme::light().primary); }
    static QColor bodyText() { return AppColors::color(ColorScheme::light().onSurface); }
    static QColor secondaryText() { return AppColors::color(ColorScheme::light().onSurfaceVariant); }
    static QColor spinner() { return AppColors::color(ColorScheme::light().primary); }
    // A word of the preview: outlined, on the card's ground.
    static QColor wordChipOutline() { return AppColors::color(ColorScheme::light().outlineVariant); }
    static QColor wordChipText() { return AppColors::color(ColorScheme::light().onSurfaceVariant); }
    static QColor wordChipGround() { return AppColors::color(AppColors::kCardBackground); }
};

} // namespace kestrine
