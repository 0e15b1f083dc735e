#pragma once

#include <QColor>

namespace kestrine::tablet_style {

// Colours and glyphs only the ink and capture screens use.
inline constexpr QRgb kCropDim = 0x8A000000; // black at 54 %
inline constexpr QRgb kCropOutline = 0xFF009688; // teal
inline constexpr QRgb kSliderTrack = 0x3D246A4B; // the primary colour at 24 %
inline constexpr char16_t kRotateRightGlyph = 0xe41a;
inline constexpr char16_t kCameraGlyph = 0xe412;       // photo_camera
inline constexpr char16_t kGalleryGlyph = 0xe413; // photo_library

inline QColor color(QRgb rgba)
{
    return QColor::fromRgba(rgba);
}

} // namespace kestrine::tablet_style
