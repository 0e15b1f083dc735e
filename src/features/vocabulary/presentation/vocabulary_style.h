#pragma once

#include "core/design_system/tokens/app_colors.h"

#include <QColor>
#include <QString>

#include <optional>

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

    // The vocabulary book: badges of categories and frequency bands in Material colours (shade
    // 500, amber 700); other and unlisted keys in the outline colour.
    static constexpr QRgb kPurple = 0xFF9C27B0;
    static constexpr QRgb kBlue = 0xFF2196F3;
    static constexpr QRgb kCyan = 0xFF00BCD4;
    static constexpr QRgb kRed = 0xFFF44336;
    static constexpr QRgb kAmber = 0xFFFFA000;
    static constexpr QRgb kPink = 0xFFE91E63;
    static constexpr QRgb kGrey = 0xFF9E9E9E;
    // The word graph: relations (the fallback grey for any other key), the canvas's ground, the head
    // word's fill and outline, and the label box under an edge's relation.
    static constexpr QRgb kGraphSynonym = 0xFF2E9E5B;
    static constexpr QRgb kGraphAntonym = 0xFFE5484D;
    static constexpr QRgb kGraphRoot = 0xFF7C5CFC;
    static constexpr QRgb kGraphDerivative = 0xFF2D8CF0;
    static constexpr QRgb kGraphCollocation = 0xFFF2862B;
    static constexpr QRgb kGraphTheme = 0xFF16A6A5;
    static constexpr QRgb kGraphOtherRelation = 0xFF9AA5B1;
    static constexpr QRgb kGraphBackground = 0xFFF6F8FA;
    static constexpr QRgb kGraphMainNode = 0xFF1F3A5F;
    // The word graph page: its red banner, the legend's see-through white, the hub of the empty state.
    static QColor graphErrorBanner() { return AppColors::color(kRed); }
    static QColor graphLegendGround() { return faint(QColor(Qt::white), 0.92); }
    static QColor graphEmptyIcon() { return faint(QColor(Qt::black), 0.26); }
    // The shadow under a raised strip or card over the graph.
    static QColor raisedShadow() { return faint(QColor(Qt::black), 0.18); }
    // The note icon of a card.
    static constexpr QRgb kNoteIcon = 0xFFF59E0B;
    static QColor categoryColor(const std::optional<QString>& key);
    static QColor frequencyColor(const std::optional<QString>& key);
    // A colour as the faint ground of a badge or a highlighted tile, and as a tile's border.
    static QColor faint(const QColor& color, double alpha = 0.12);
    static QColor primary() { return AppColors::color(ColorScheme::light().primary); }
    static QColor outline() { return AppColors::color(ColorScheme::light().outline); }
    // The ground of a card's note.
    static QColor noteGround() { return faint(AppColors::color(kNoteIcon), 0.08); }
    static QColor divider() { return AppColors::color(AppColors::kCardBorder); }
};

} // namespace kestrine
