#pragma once

#include <QColor>
#include <QString>

namespace kestrine {

// Colours only the community screens use; everything shared comes from the design tokens.
struct CommunityStyle final {
    CommunityStyle() = delete;

    // The "免费" badge and the "已导入" state of the import button.
    static constexpr QRgb kSuccessText = 0xFF2E7D32;
    static constexpr QRgb kSuccessGround = 0xFFE8F5E9;
    // The cover box of the publish page: a light grey ground in a thin grey frame.
    static constexpr QRgb kCoverGround = 0xFFF5F5F5;
    static constexpr QRgb kCoverBorder = 0xFFE0E0E0;
    // The round remove button over a chosen cover.
    static constexpr QRgb kCoverRemoveGround = 0x8A000000;

    // The accents of AI result cards in a published note, by kind.
    static constexpr QRgb kTranslationAccent = 0xFF7C3AED;
    static constexpr QRgb kVocabularyAccent = 0xFF1D4ED8;
    static constexpr QRgb kAnalysisAccent = 0xFF0D9488;
    static QRgb cardAccent(const QString& kind)
    {
        if (kind == QLatin1String("translation")) {
            return kTranslationAccent;
        }
        return kind == QLatin1String("vocabulary") ? kVocabularyAccent : kAnalysisAccent;
    }
    // Text inside cards and collection items.
    static constexpr QRgb kCardText = 0xFF424242;
    // The ruled paper behind a note's content: ground, frame (black at 6 %), margin and ruled lines.
    static constexpr QRgb kPaper = 0xFFFCF9F1;
    static constexpr QRgb kPaperBorder = 0x0F000000;
    static constexpr QRgb kPaperMargin = 0x33E07A6A;
    static constexpr QRgb kPaperRule = 0x22B6A98F;
    // The author's "编辑封面" label over a cover.
    static constexpr QRgb kCoverLabelGround = 0x8A000000;

    // Sizes in logical pixels.
    static constexpr int kPagePadding = 16;
    static constexpr int kSearchWidth = 320;
    static constexpr int kSearchHeight = 36;
    static constexpr int kFilterGap = 16;
    static constexpr int kAvatarSize = 22;
    static constexpr int kCoverHeight = 140;
    static constexpr int kCoverRadius = 12;
    static constexpr int kCoverRemoveSize = 28;
};

} // namespace kestrine
