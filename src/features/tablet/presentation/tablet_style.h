#pragma once

#include <QColor>

namespace kestrine::tablet_style {

// Colours and glyphs only the ink and capture screens use.
inline constexpr QRgb kCropDim = 0x8A000000; // black at 54 %
inline constexpr QRgb kCropOutline = 0xFF009688; // teal
inline constexpr QRgb kSliderTrack = 0x3D246A4B; // the primary colour at 24 %
inline constexpr char16_t kRotateRightGlyph = 0xe41a;
inline constexpr char16_t kCameraGlyph = 0xe412; // photo_camera
inline constexpr char16_t kGalleryGlyph = 0xe413; // photo_library
inline constexpr char16_t kUndoGlyph = 0xe166;
inline constexpr char16_t kRedoGlyph = 0xe15a;
inline constexpr char16_t kCircleGlyph = 0xe3fa; // lens
inline constexpr char16_t kCheckCircleGlyph = 0xe86c;
inline constexpr char16_t kEditGlyph = 0xe3c9;
inline constexpr char16_t kChevronLeftGlyph = 0xe5cb;
inline constexpr char16_t kChevronRightGlyph = 0xe5cc;
inline constexpr QRgb kInkFootnote = 0xFF6B7280; // grey

inline QColor color(QRgb rgba)
{
    return QColor::fromRgba(rgba);
}

} // namespace kestrine::tablet_style
