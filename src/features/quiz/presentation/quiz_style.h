#pragma once

#include "core/design_system/tokens/app_colors.h"

#include <QColor>

namespace kestrine {

// The colours of the quiz and wrong-question screens, by what they mean there.
struct QuizStyle final {
    QuizStyle() = delete;

    // An option or a verdict that is right.
    static QColor rightGround() { return AppColors::color(ColorScheme::light().primaryContainer); }
    static QColor rightText() { return AppColors::color(ColorScheme::light().onPrimaryContainer); }
    // The chosen option when it is wrong, and the verdict on a wrong answer.
    static QColor wrongGround() { return AppColors::color(ColorScheme::light().errorContainer); }
    static QColor wrongText() { return AppColors::color(ColorScheme::light().onErrorContainer); }
    // The circle holding an option's letter.
    static QColor letterGround() { return AppColors::color(ColorScheme::light().primaryContainer); }
    static QColor letterText() { return AppColors::color(ColorScheme::light().onPrimaryContainer); }
    // Chips: the ground and text of a selected chip, the outline and text of the others.
    static QColor chipSelectedGround() { return AppColors::color(ColorScheme::light().secondaryContainer); }
    static QColor chipSelectedText() { return AppColors::color(ColorScheme::light().onSecondaryContainer); }
    static QColor chipOutline() { return AppColors::color(ColorScheme::light().outlineVariant); }
    static QColor chipText() { return AppColors::color(ColorScheme::light().onSurfaceVariant); }
    // Texts of the page: error lines, secondary lines and the body.
    static QColor errorText() { return AppColors::color(ColorScheme::light().error); }
    static QColor secondaryText() { return AppColors::color(ColorScheme::light().onSurfaceVariant); }
    static QColor bodyText() { return AppColors::color(ColorScheme::light().onSurface); }
    static QColor accent() { return AppColors::color(ColorScheme::light().primary); }
    // The score bar's track.
    static QColor track() { return AppColors::color(ColorScheme::light().surfaceContainerHighest); }
};

} // namespace kestrine
