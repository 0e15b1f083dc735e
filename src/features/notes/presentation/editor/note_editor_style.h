/*
 * Holds the fixed look of the note editor as compile-time constants, plus two functions that turn
 * the kind of a learning span into a text format. `spanStyle` picks the raw colours and flags for
 * a kind, and `spanFormat` translates them into the `QTextCharFormat` a text document understands.
 * Nothing here keeps state, so calls may come in any order. Colours are `QRgb` values written as
 * 0xAARRGGBB, with the opacity in the first byte.
 */
#pragma once

#include "features/notes/domain/note_markdown_dialect.h"

#include <QColor>
#include <QTextCharFormat>

#include <optional>

namespace kestrine::note_editor_style {

// Colours and sizes of the note edit field (only the notes screens use them).

struct SpanStyle {
    QRgb text;
    // Empty means no ground is set at all, which differs from setting a transparent or white one.
    std::optional<QRgb> background;
    bool bold;
    bool underline;
};

inline constexpr QRgb kSpanUnderline = 0xFF9BB2C2;
inline constexpr QRgb kUnknownSpanText = 0xFF666666;
inline constexpr QRgb kAnnotationGround = 0xFFFEFCE8;
inline constexpr QRgb kAnnotationUnderline = 0xFFFDE68A;

// The learning spans by kind; a key outside the five is plain grey.
inline SpanStyle spanStyle(std::optional<NoteMarkerType> type)
{
    if (!type) {
        return { kUnknownSpanText, std::nullopt, false, false };
    }
    switch (*type) {
    case NoteMarkerType::Vocabulary:
        return { 0xFF1D4ED8, 0xFFEFF6FF, true, true };
    case NoteMarkerType::Main:
        return { 0xFFB91C1C, 0xFFFEF2F2, true, false };
    case NoteMarkerType::Clause:
        return { 0xFF047857, 0xFFECFDF5, false, true };
    case NoteMarkerType::Phrase:
        return { 0xFF7C3AED, 0xFFF5F3FF, false, true };
    case NoteMarkerType::Marker:
        return { 0xFFB45309, 0xFFFFFBEB, true, false };
    }
    // Reached only by a value outside the five cases. The switch has no `default`, so a compiler
    // that checks enum switches can point out a kind added later without a style.
    return { kUnknownSpanText, std::nullopt, false, false };
}

// The look of a learning span's label.
inline QTextCharFormat spanFormat(std::optional<NoteMarkerType> type)
{
    const SpanStyle span = spanStyle(type);
    QTextCharFormat format;
    format.setForeground(QColor::fromRgba(span.text));
    if (span.background) {
        format.setBackground(QColor::fromRgba(*span.background));
    }
    // The weight is set in both cases, so merging this format over bold text makes it normal
    // again. Ground and underline are set only when wanted, so a merge leaves earlier ones
    // standing.
    format.setFontWeight(span.bold ? QFont::Bold : QFont::Normal);
    if (span.underline) {
        format.setFontUnderline(true);
        // Without its own colour the underline would take that of the text.
        format.setUnderlineColor(QColor::fromRgba(kSpanUnderline));
    }
    return format;
}

// The marker card.
inline constexpr QRgb kCardTitle = 0xFF7C3AED;
// Translucent: 0x4D is 77 of 255, about 30 % opacity. The colour must be read with its alpha, as
// `QColor::fromRgba` does; the plain `QColor(QRgb)` constructor ignores it and would give solid
// violet.
inline constexpr QRgb kCardBorder = 0x4D7C3AED;
inline constexpr QRgb kCardGround = 0x0A7C3AED;
inline constexpr QRgb kCardClose = 0xFF7C3AED;
inline constexpr QRgb kCardCloseGround = 0x1F7C3AED;
inline constexpr QRgb kCardBodyText = 0xFF333333;
inline constexpr int kCardTitleSize = 13;
inline constexpr int kCardBodySize = 13;
inline constexpr double kCardBodyLineHeight = 1.65;
inline constexpr int kCardWidthAllowance = 64;
inline constexpr int kCardMinWidth = 160;
inline constexpr int kCardPadding = 10;
inline constexpr int kCardRadius = 8;
inline constexpr int kCardHeaderHeight = 22;
inline constexpr int kCardCloseSize = 20;

// The field.
inline constexpr QRgb kRuleColor = 0xFFFFD9D9;
inline constexpr QRgb kFrozenSelection = 0x400D9488;
inline constexpr double kLineHeightFactor = 1.7;
inline constexpr int kCursorWidth = 2;

} // namespace kestrine::note_editor_style

namespace kestrine::note_editor_style {

// The view's buttons and the locked card.
inline constexpr int kRoundButtonSize = 40;
inline constexpr int kRoundButtonGap = 8;
inline constexpr int kRoundButtonMargin = 16;
inline constexpr int kUnlockButtonWidth = 160;
inline constexpr QRgb kRoundButtonGround = 0xFFFFFFFF;
inline constexpr QRgb kRoundButtonBorder = 0xFFE0E0E0;
inline constexpr QRgb kRoundButtonIcon = 0xFF666666;

// Material icon code points.
inline constexpr char16_t kIconEdit = 0xe3c9;
// These lie in Unicode's private use area, so they show as icons only in the icon font; each fits
// one UTF-16 unit.
inline constexpr char16_t kIconVisibility = 0xe8f4;
inline constexpr char16_t kIconCloudUpload = 0xe2c3;
inline constexpr char16_t kIconLock = 0xe897;
inline constexpr char16_t kIconKey = 0xe73c; // vpn_key

} // namespace kestrine::note_editor_style
