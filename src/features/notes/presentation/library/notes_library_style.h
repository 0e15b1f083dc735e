#pragma once

#include "core/design_system/tokens/app_colors.h"

#include <QColor>

namespace kestrine::notes_library_style {

// The accent of a selected row and of a note dragged over a folder row.
inline constexpr QRgb kAccent = AppColors::kBrand;
// A folder dragged over another folder row.
inline constexpr QRgb kFolderDrop = 0xFF6E6AA8;
inline constexpr QRgb kMutedText = 0xFF8A8A8A;
inline constexpr QRgb kText = 0xFF2B2B2B;
inline constexpr QRgb kDivider = 0xFFE6E2D8;
inline constexpr QRgb kErrorText = 0xFFD32F2F;
inline constexpr QRgb kSheetGrabBar = 0xFFD0D0D0;
inline constexpr QRgb kDragCardBackground = 0xFFFFFFFF;
inline constexpr QRgb kButtonText = 0xFFFFFFFF;
inline constexpr QRgb kDragShadow = 0x1F000000;

// The four tabs of the phone reader's bottom panel: ground when active, accent.
inline constexpr QRgb kTabGround[4] = { 0xFFFEF3C7, 0xFFEFF6FF, 0xFFFDF2F8, 0xFFECFDF5 };
inline constexpr QRgb kTabAccent[4] = { 0xFFA16207, 0xFF1D4ED8, 0xFFBE185D, 0xFF047857 };

// Alpha of a drop colour behind the row it hovers (of 255), and of a selected row's tint.
inline constexpr int kDropGroundAlpha = 30;
inline constexpr int kSelectedGroundAlpha = 12;

// Glyphs of the Material icon font that only the library screens use; the others come from the
// shared table `icons::`.
inline constexpr char16_t kIconFolder = 0xe2c7;
inline constexpr char16_t kIconFolderOpen = 0xe2c8;
inline constexpr char16_t kIconExpandMore = 0xe5cf;
inline constexpr char16_t kIconExpandLess = 0xe5ce;
inline constexpr char16_t kIconMoreVert = 0xe5d4;
inline constexpr char16_t kIconNoteAdd = 0xe89c;
inline constexpr char16_t kIconMenuBook = 0xea19;
inline constexpr char16_t kIconAutoStories = 0xe666;
inline constexpr char16_t kIconCreateFolder = 0xe2cc;

} // namespace kestrine::notes_library_style
