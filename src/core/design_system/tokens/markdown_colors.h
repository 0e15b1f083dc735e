#pragma once

#include <QRgb>

namespace kestrine {

// The look of rendered markdown, the same on every screen that shows it: links, code, quotes,
// tables, rules, formula errors, and the syntax colours of highlighted code (one palette for every
// language, after the usual light code themes).
struct MarkdownColors final {
    MarkdownColors() = delete;

    static constexpr QRgb kLink = 0xFF1D4ED8;
    static constexpr QRgb kMuted = 0xFF6B7280;
    static constexpr QRgb kInlineCodeText = 0xFFB4234B;
    static constexpr QRgb kInlineCodeBackground = 0xFFF1F1EF;
    static constexpr QRgb kCodeText = 0xFF24292F;
    static constexpr QRgb kCodeBackground = 0xFFF6F8FA;
    static constexpr QRgb kCodeBorder = 0xFFE5E7EB;
    static constexpr QRgb kQuoteText = 0xFF57606A;
    static constexpr QRgb kQuoteBackground = 0xFFF3F4F6;
    static constexpr QRgb kTableBorder = 0xFFD0D7DE;
    static constexpr QRgb kTableHeaderBackground = 0xFFF6F8FA;
    static constexpr QRgb kRule = 0xFFD0D7DE;
    static constexpr QRgb kMathError = 0xFFCF222E;

    static constexpr QRgb kSyntaxKeyword = 0xFFCF222E;
    static constexpr QRgb kSyntaxString = 0xFF0A3069;
    static constexpr QRgb kSyntaxComment = 0xFF6E7781;
    static constexpr QRgb kSyntaxNumber = 0xFF0550AE;
    static constexpr QRgb kSyntaxFunction = 0xFF8250DF;
    static constexpr QRgb kSyntaxType = 0xFF953800;
    static constexpr QRgb kSyntaxVariable = 0xFF953800;
    static constexpr QRgb kSyntaxTag = 0xFF116329;
    static constexpr QRgb kSyntaxAttribute = 0xFF0550AE;
    static constexpr QRgb kSyntaxMeta = 0xFF0550AE;
    static constexpr QRgb kSyntaxRegexp = 0xFF116329;
    static constexpr QRgb kSyntaxAddition = 0xFF116329;
    static constexpr QRgb kSyntaxDeletion = 0xFF82071E;
};

} // namespace kestrine
