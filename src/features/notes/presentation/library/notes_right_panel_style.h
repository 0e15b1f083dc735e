#pragma once

#include <QRgb>

namespace kestrine::rightpanel {

// The tabs' accent colours and tints.
inline constexpr QRgb kAnnotationAccent = 0xFFA16207;
inline constexpr QRgb kAnnotationTint = 0xFFFEF3C7;
inline constexpr QRgb kVocabularyAccent = 0xFF1D4ED8;
inline constexpr QRgb kVocabularyTint = 0xFFEFF6FF;
inline constexpr QRgb kSentenceAccent = 0xFFBE185D;
inline constexpr QRgb kSentenceTint = 0xFFFDF2F8;
inline constexpr QRgb kAttachmentAccent = 0xFF047857;
inline constexpr QRgb kAttachmentTint = 0xFFECFDF5;

// Grey texts (inactive tab labels, empty states, secondary lines) and the cards' frame.
inline constexpr QRgb kMutedText = 0xFF6B7280;
inline constexpr QRgb kBodyText = 0xFF1F2937;
inline constexpr QRgb kCardBorder = 0xFFE5E7EB;
inline constexpr QRgb kCardGround = 0xFFFFFFFF;
inline constexpr QRgb kPanelGround = 0xFFFAFAFA;
// The image preview's backdrop: black at 87 % opacity, and its light caption.
inline constexpr QRgb kViewerBackdrop = 0xDE000000;
// The PDF page: that backdrop laid on white.
inline constexpr QRgb kViewerPageGround = 0xFF212121;
inline constexpr QRgb kViewerCaption = 0xB3FFFFFF;
inline constexpr QRgb kViewerClose = 0xFFFFFFFF;
inline constexpr QRgb kSheetHandle = 0xFFD1D5DB;

// Material icon code points that only this panel draws.
inline constexpr char16_t kIconNote = 0xe06f;
inline constexpr char16_t kIconPictureAsPdf = 0xe415;
inline constexpr char16_t kIconArchive = 0xe149;
inline constexpr char16_t kIconFileDownload = 0xe2c4;

} // namespace kestrine::rightpanel
