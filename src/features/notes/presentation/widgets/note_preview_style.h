#pragma once

#include <QColor>

namespace kestrine::note_preview_style {

// Colours, sizes and icons of the note preview and its image blocks (only the notes screens use
// them). Sizes are logical pixels.

// Card colours by kind.
inline constexpr QRgb kTranslationColor = 0xFF7C3AED;
inline constexpr QRgb kVocabularyColor = 0xFF1D4ED8;
inline constexpr QRgb kAnalysisColor = 0xFF0D9488;

// The ruled lines of the paper.
inline constexpr QRgb kRuleColor = 0xFFFFD9D9;
inline constexpr double kRuleWidth = 0.5;
inline constexpr double kLineHeightFactor = 1.7;
// The highlighted paragraph.
inline constexpr QRgb kParagraphFill = 0x33FFE082;
inline constexpr QRgb kParagraphBorder = 0x66FFB300;

inline constexpr int kPreviewMargin = 16;
// The box is at least the window's height minus this.
inline constexpr int kPreviewHeightAllowance = 88;

inline constexpr int kCardGap = 8;
inline constexpr int kCardRadius = 10;
inline constexpr int kCardPadding = 12;
inline constexpr int kCardIconSize = 15;
inline constexpr int kCardTitleSize = 12;
inline constexpr int kCardCloseSize = 14;
inline constexpr int kCardHeaderPadding = 7;
inline constexpr int kVocabularyGap = 12;

// Image blocks.
inline constexpr QRgb kImageCardGround = 0xFFF7F7F5;
inline constexpr QRgb kImageCardBorder = 0xFFE6E4DE;
inline constexpr QRgb kImageChipGround = 0xFFEDEBE6;
inline constexpr QRgb kImageMuted = 0xFF8A8A8A;
inline constexpr int kImageCardRadius = 12;
inline constexpr int kImageCardPadding = 8;
inline constexpr int kImageHeaderHeight = 28;
inline constexpr int kImageButtonSize = 26;
inline constexpr int kImageIconSize = 16;
inline constexpr int kImageChipTextSize = 11;
inline constexpr int kImageMessageSize = 12;
// The inner width a card assumes when it has none.
inline constexpr double kImageFallbackWidth = 320;

// Material icon code points.
inline constexpr char16_t kIconSparkles = 0xe65f; // auto_awesome
inline constexpr char16_t kIconBookmarkAdd = 0xe598; // bookmark_add
inline constexpr char16_t kIconPsychology = 0xea4a; // psychology
inline constexpr char16_t kIconImage = 0xe3f4;
inline constexpr char16_t kIconZoom = 0xe8ff; // zoom_in
inline constexpr char16_t kIconTune = 0xe429; // tune
inline constexpr char16_t kIconDelete = 0xe872;
inline constexpr char16_t kIconCrop = 0xe3be;
inline constexpr char16_t kIconReset = 0xe042; // replay
inline constexpr char16_t kIconRectangle = 0xe3c6; // crop_square
inline constexpr char16_t kIconRounded = 0xe920; // rounded_corner
inline constexpr char16_t kIconCapsule = 0xe3c0; // crop_16_9
inline constexpr char16_t kIconCircle = 0xe836; // radio_button_unchecked
inline constexpr char16_t kIconDiamond = 0xe3b5; // change_history, the nearest outline the font has

} // namespace kestrine::note_preview_style
