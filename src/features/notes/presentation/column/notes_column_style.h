#pragma once

#include <QColor>

namespace kestrine::notes_column_style {

// Colours, sizes and icons of the editor column of the notes library (only this column uses them).

inline constexpr QRgb kToolbarIcon = 0xFF888888;
inline constexpr QRgb kHeaderDivider = 0xFFE0E0E0;
inline constexpr QRgb kToolbarSeparator = 0xFFDDDDDD;
inline constexpr QRgb kWarningBar = 0xFFF57C00;
inline constexpr QRgb kErrorBar = 0xFFD32F2F;
inline constexpr QRgb kSuccessBar = 0xFF388E3C;
inline constexpr QRgb kErrorStripGround = 0xFFFFEBEE;
inline constexpr QRgb kErrorStripText = 0xFFB71C1C;
inline constexpr QRgb kAnnotationQuoteGround = 0xFFFFF8E1;
inline constexpr QRgb kAnalysisTargetGround = 0xFFF0FDFA;
inline constexpr QRgb kAnalysisText = 0xFF424242;
inline constexpr QRgb kDropZoneBorder = 0xFFDDDDDD;
inline constexpr QRgb kMutedText = 0xFF9E9E9E;
inline constexpr QRgb kChosenFileText = 0xFF212121;
inline constexpr QRgb kChipBorder = 0xFFDDDDDD;
inline constexpr QRgb kChipSelectedBorder = 0xFF40B883;
inline constexpr QRgb kChipSelectedGround = 0xFFD8F0E4;
inline constexpr QRgb kShareGreen = 0xFF07C160;
// The colour of a saved annotation: an opaque amber.
inline constexpr QRgb kAnnotationColor = 0xFFFFC107;

// The four AI buttons: foreground and background.
struct AiButtonColors {
    QRgb foreground;
    QRgb background;
};
inline constexpr AiButtonColors kVocabularyButton { 0xFF1D4ED8, 0xFFEFF6FF };
inline constexpr AiButtonColors kAnnotationButton { 0xFFA16207, 0xFFFEF3C7 };
inline constexpr AiButtonColors kTranslateButton { 0xFF7C3AED, 0xFFF5F3FF };
inline constexpr AiButtonColors kAnalysisButton { 0xFF0D9488, 0xFFF0FDFA };

inline constexpr int kToolbarIconSize = 16;
inline constexpr int kAiIconSize = 14;

// Glyphs of the "Material Icons" font that only this column draws (the others are in `icons::`).
namespace glyph {
inline constexpr char16_t kUpload = 0xe2c6;
inline constexpr char16_t kTitle = 0xe264;
inline constexpr char16_t kBold = 0xe238;
inline constexpr char16_t kItalic = 0xe23f;
inline constexpr char16_t kStrike = 0xe257;
inline constexpr char16_t kBulleted = 0xe241;
inline constexpr char16_t kNumbered = 0xe242;
inline constexpr char16_t kRule = 0xe15b;
inline constexpr char16_t kLink = 0xe157;
inline constexpr char16_t kSmaller = 0xe245;
inline constexpr char16_t kLarger = 0xe165;
inline constexpr char16_t kSpeaker = 0xe050;
inline constexpr char16_t kStop = 0xe047;
inline constexpr char16_t kShare = 0xe80d;
inline constexpr char16_t kAddComment = 0xe266;
inline constexpr char16_t kPsychology = 0xea4a;
inline constexpr char16_t kChat = 0xe0b7;
inline constexpr char16_t kCopy = 0xe14d;
inline constexpr char16_t kCloudUpload = 0xe2c3;
inline constexpr char16_t kError = 0xe000;
inline constexpr char16_t kMoreHoriz = 0xe5d3;
} // namespace glyph

} // namespace kestrine::notes_column_style
