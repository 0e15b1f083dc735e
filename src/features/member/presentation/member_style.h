#pragma once

#include <QColor>

namespace kestrine {

// Colours and sizes only the membership screen uses; everything shared comes from the design tokens.
struct MemberStyle final {
    MemberStyle() = delete;

    // The check before each selling point of a plan.
    static constexpr QRgb kFeatureCheck = 0xFF4CAF50;
    // The large crown of the sign-in prompt.
    static constexpr QRgb kPromptIcon = 0xFFBDBDBD;

    // Sizes in logical pixels.
    static constexpr int kCardPadding = 16;
    static constexpr int kSectionGap = 12;
    static constexpr int kPromptIconSize = 72;
    static constexpr int kChipRadius = 8;
    static constexpr int kChipHeight = 32;
    static constexpr int kFeatureIconSize = 16;
};

} // namespace kestrine
