#pragma once

#include <QRgb>

namespace kestrine::book_reader_style {

// The reader's measures, in logical pixels.
inline constexpr int kWideFrom = 720;
inline constexpr int kTocWidth = 220;
inline constexpr int kDrawerWidth = 304;
inline constexpr int kLeadingWidth = 96;
inline constexpr int kTextSide = 20;
inline constexpr int kTextTopBottom = 16;

// The chapter text's style sheet.
inline constexpr double kParagraphSize = 16;
inline constexpr double kParagraphLineHeight = 1.8;
inline constexpr double kParagraphBelow = 12;
inline constexpr double kHeadingLineHeight = 1.4;
inline constexpr double kQuoteSize = 15;
inline constexpr double kQuoteLineHeight = 1.7;
inline constexpr double kQuoteRuleWidth = 3;
inline constexpr double kQuotePaddingLeft = 12;
inline constexpr double kQuoteBelow = 10;

// Colours only the book reader uses: the quote's dark grey text and grey rule, the drawer's scrim.
inline constexpr QRgb kQuoteText = 0xFF616161;
inline constexpr QRgb kQuoteRule = 0xFF9E9E9E;
inline constexpr QRgb kScrim = 0x8A000000;

// Icons (Material Icons code points).
inline constexpr char16_t kIconToc = 0xe8de;
inline constexpr char16_t kIconSpeak = 0xe050; // volume_up
inline constexpr char16_t kIconStop = 0xe047;
inline constexpr char16_t kIconAddLibrary = 0xe02e; // library_add
inline constexpr char16_t kIconPrevious = 0xe5cb; // chevron_left
inline constexpr char16_t kIconNext = 0xe5cc; // chevron_right
inline constexpr char16_t kIconBrokenImage = 0xe3ad;

} // namespace kestrine::book_reader_style
