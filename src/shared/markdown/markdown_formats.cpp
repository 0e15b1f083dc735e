/*
 * Derives the formats of a rendered markdown document from one MarkdownStyle held by the object.
 * Sizes and margins follow from the style's font measured in pixels, and colours mostly from
 * constant tables. When the style has a sheet, its looks for paragraphs, headings and quotes are
 * laid over or replace the built-in values through markdownApplyLook. Methods return fresh format
 * values and leave the style unchanged after construction, so they can be called in any order. The
 * scope table near the top serves codeRun, which needs no style.
 */
#include "shared/markdown/markdown_formats.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/tokens/markdown_colors.h"

#include <QGuiApplication>

namespace kestrine {

namespace {

// Heading sizes as multiples of the body size, h1 to h6.
constexpr qreal kMarkdownHeadingScale[] = { 1.6, 1.4, 1.2, 1.1, 1.0, 0.9 };
// Applies to inline code and code blocks alike: a 16 px body gives 14.4, rounded to 14 px.
constexpr qreal kMarkdownCodeScale = 0.9;

// QColor's own constructor from a QRgb drops the alpha channel; fromRgba keeps it, so translucent
// colours stay translucent.
QColor markdownColor(QRgb rgba)
{
    return QColor::fromRgba(rgba);
}

// QFont reports a pixel size of -1 when its size was set in points. Such sizes are converted at 96
// dots per inch, with 72 points to the inch, so 12 pt becomes 16 px.
qreal markdownPixelSize(const QFont& font)
{
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * 96.0 / 72.0;
}

// Works on its own copy of the font. The result is rounded and held to at least 1, since Qt does
// not accept a pixel size of zero or less: 16 px at 1.6 is 25.6 and becomes 26.
QFont markdownScaled(QFont font, qreal scale)
{
    font.setPixelSize(std::max(1, qRound(markdownPixelSize(font) * scale)));
    return font;
}

// One row of the code colour table. The fields are plain values and a view of a literal, so the
// table can be constexpr; QRgb becomes a QColor only when a format is made.
struct MarkdownCodeScope {
    QLatin1StringView scope;
    QRgb color;
    bool italic;
    bool bold;
};

// Scopes of the code highlighter (named as highlight.js names them), looked up whole and then without their last parts.
// Scopes not listed (punctuation, operator, property, params) keep the code colour.
constexpr MarkdownCodeScope kMarkdownCodeScopes[] = {
    { QLatin1StringView("keyword"), MarkdownColors::kSyntaxKeyword, false, false },
    { QLatin1StringView("built_in"), MarkdownColors::kSyntaxNumber, false, false },
    { QLatin1StringView("type"), MarkdownColors::kSyntaxType, false, false },
    { QLatin1StringView("literal"), MarkdownColors::kSyntaxNumber, false, false },
    { QLatin1StringView("number"), MarkdownColors::kSyntaxNumber, false, false },
    { QLatin1StringView("string"), MarkdownColors::kSyntaxString, false, false },
    { QLatin1StringView("char"), MarkdownColors::kSyntaxString, false, false },
    { QLatin1StringView("regexp"), MarkdownColors::kSyntaxRegexp, false, false },
    { QLatin1StringView("subst"), MarkdownColors::kCodeText, false, false },
    { QLatin1StringView("symbol"), MarkdownColors::kSyntaxNumber, false, false },
    { QLatin1StringView("comment"), MarkdownColors::kSyntaxComment, true, false },
    { QLatin1StringView("doctag"), MarkdownColors::kSyntaxKeyword, false, false },
    { QLatin1StringView("meta"), MarkdownColors::kSyntaxMeta, false, false },
    { QLatin1StringView("title.function"), MarkdownColors::kSyntaxFunction, false, false },
    { QLatin1StringView("title.class"), MarkdownColors::kSyntaxType, false, false },
    { QLatin1StringView("title"), MarkdownColors::kSyntaxFunction, false, false },
    { QLatin1StringView("class"), MarkdownColors::kSyntaxType, false, false },
    { QLatin1StringView("function"), MarkdownColors::kSyntaxFunction, false, false },
    { QLatin1StringView("variable"), MarkdownColors::kSyntaxVariable, false, false },
    { QLatin1StringView("template-variable"), MarkdownColors::kSyntaxVariable, false, false },
    { QLatin1StringView("attr"), MarkdownColors::kSyntaxAttribute, false, false },
    { QLatin1StringView("attribute"), MarkdownColors::kSyntaxAttribute, false, false },
    { QLatin1StringView("selector-tag"), MarkdownColors::kSyntaxTag, false, false },
    { QLatin1StringView("selector-id"), MarkdownColors::kSyntaxFunction, false, false },
    { QLatin1StringView("selector-class"), MarkdownColors::kSyntaxFunction, false, false },
    { QLatin1StringView("selector-attr"), MarkdownColors::kSyntaxAttribute, false, false },
    { QLatin1StringView("selector-pseudo"), MarkdownColors::kSyntaxFunction, false, false },
    { QLatin1StringView("tag"), MarkdownColors::kSyntaxTag, false, false },
    { QLatin1StringView("name"), MarkdownColors::kSyntaxTag, false, false },
    { QLatin1StringView("section"), MarkdownColors::kSyntaxNumber, false, true },
    { QLatin1StringView("bullet"), MarkdownColors::kSyntaxVariable, false, false },
    { QLatin1StringView("addition"), MarkdownColors::kSyntaxAddition, false, false },
    { QLatin1StringView("deletion"), MarkdownColors::kSyntaxDeletion, false, false },
    { QLatin1StringView("emphasis"), MarkdownColors::kCodeText, true, false },
    { QLatin1StringView("strong"), MarkdownColors::kCodeText, false, true },
};

// A linear scan for an exact match, so "title.function" never matches the row "title" here and the
// order of rows has no effect while names are unique. Shortening a scope is left to codeRun. Null
// means no row.
const MarkdownCodeScope* markdownFindScope(QLatin1StringView scope)
{
    for (const MarkdownCodeScope& entry : kMarkdownCodeScopes) {
        if (scope == entry.scope) {
            return &entry;
        }
    }
    return nullptr;
}

// A sheet's line height is a multiple of the size, as in CSS; Qt's proportional height is a
// multiple of the font's own line spacing, so the sheet's is given as a least height in pixels.
void markdownApplyLook(QTextBlockFormat& format, const MarkdownTextLook& look, qreal pixelSize)
{
    // Without a line height in the look, whatever the format already holds stays in force. With
    // one, 1.5 at 16 px gives lines at least 24 px high.
    if (look.lineHeight > 0) {
        format.setLineHeight(look.lineHeight * pixelSize, QTextBlockFormat::MinimumHeight);
    }
    // Margins are written even when zero, so they replace any margins the caller set earlier.
    format.setTopMargin(look.spaceAbove);
    format.setBottomMargin(look.spaceBelow);
}

// Lays a look over a character format. Size, slant and colour are written only when the look gives
// them, so earlier values survive otherwise; the weight is always written. A look that isn't
// italic does not clear a slant already there.
void markdownApplyLook(QTextCharFormat& format, const MarkdownTextLook& look)
{
    if (look.pixelSize > 0) {
        format.setProperty(QTextFormat::FontPixelSize, qRound(look.pixelSize));
    }
    format.setFontWeight(look.weight);
    if (look.italic) {
        format.setFontItalic(true);
    }
    if (look.color.isValid()) {
        format.setForeground(look.color);
    }
}

} // namespace

// The look used without a sheet: body font, surface text colour of the light scheme and 1.5 line
// height. The pixel ratio of 0 is a marker that the MarkdownFormats constructor replaces with a
// real one.
MarkdownStyle MarkdownStyle::standard()
{
    return { .font = AppTypography::font(AppTypography::Role::BodyLarge),
        .textColor = markdownColor(ColorScheme::light().onSurface),
        .lineHeight = 1.5,
        .devicePixelRatio = 0 };
}

MarkdownFormats::MarkdownFormats(const MarkdownStyle& style)
    : _style(style)
{
    // Zero or less means "take it from the application". Without a QGuiApplication the ratio falls
    // back to 1, so formats can also be made where no application exists.
    if (_style.devicePixelRatio <= 0) {
        _style.devicePixelRatio = qGuiApp ? qGuiApp->devicePixelRatio() : 1;
    }
}

QTextCharFormat MarkdownFormats::text() const
{
    // The family comes from the document's default font: a family list in every run's format would
    // be copied with each of them and makes building a long note markedly slower.
    QTextCharFormat format;
    format.setProperty(QTextFormat::FontPixelSize, qRound(markdownPixelSize(_style.font)));
    format.setForeground(_style.textColor);
    // Must come after the style's own size, which it overrides. The text colour stays the style's.
    if (_style.sheet && _style.sheet->paragraph.pixelSize > 0) {
        format.setProperty(QTextFormat::FontPixelSize, qRound(_style.sheet->paragraph.pixelSize));
    }
    return format;
}

// Sets neither weight nor slant, so merging it over bold or italic text keeps those. Its size
// comes from the style's font, not from a sheet's paragraph size.
QTextCharFormat MarkdownFormats::inlineCode() const
{
    QTextCharFormat format;
    format.setFontFamilies(AppTypography::monospaceFamilies());
    format.setFontFixedPitch(true);
    format.setProperty(QTextFormat::FontPixelSize, qRound(markdownPixelSize(_style.font) * kMarkdownCodeScale));
    format.setForeground(markdownColor(MarkdownColors::kInlineCodeText));
    format.setBackground(markdownColor(MarkdownColors::kInlineCodeBackground));
    return format;
}

// The target doubles as the tooltip, so a reader can see where a link leads before following it.
// No size or weight is set.
QTextCharFormat MarkdownFormats::link(const QString& href) const
{
    QTextCharFormat format;
    format.setAnchor(true);
    format.setAnchorHref(href);
    format.setForeground(markdownColor(MarkdownColors::kLink));
    format.setFontUnderline(true);
    format.setToolTip(href);
    return format;
}

// Holds a colour and nothing else, so a merge changes no other property of the text.
QTextCharFormat MarkdownFormats::muted() const
{
    QTextCharFormat format;
    format.setForeground(markdownColor(MarkdownColors::kMuted));
    return format;
}

QTextCharFormat MarkdownFormats::quote() const
{
    QTextCharFormat format;
    format.setForeground(markdownColor(MarkdownColors::kQuoteText));
    // The quote colour set above remains when the sheet's quote look has no valid colour.
    if (_style.sheet && _style.sheet->quote) {
        markdownApplyLook(format, _style.sheet->quote->text);
    }
    return format;
}

// A sheet look for this level replaces the built-in heading style entirely rather than adding to
// it. If that look has no size or colour, those properties stay unset here, and the bold weight
// below is not applied.
QTextCharFormat MarkdownFormats::headingText(int level) const
{
    QTextCharFormat format;
    if (const MarkdownTextLook* look = sheetHeading(level)) {
        markdownApplyLook(format, *look);
        return format;
    }
    // Levels outside 1 to 6 are clamped before indexing: 0 uses the h1 scale and 9 the h6 scale.
    // With a 16 px body, h3 is 19.2, rounded to 19 px.
    const QFont font = markdownScaled(_style.font, kMarkdownHeadingScale[std::clamp(level, 1, 6) - 1]);
    format.setProperty(QTextFormat::FontPixelSize, font.pixelSize());
    format.setFontWeight(QFont::Bold);
    return format;
}

// Starts from text() and then overwrites the family, weight, slant, size and colour explicitly, so
// the result is a complete base on which highlighted runs can be merged. The size is set again
// because text() may have taken a sheet's paragraph size.
QTextCharFormat MarkdownFormats::codeText() const
{
    QTextCharFormat format = text();
    format.setFontFamilies(AppTypography::monospaceFamilies());
    format.setFontFixedPitch(true);
    format.setFontWeight(QFont::Normal);
    format.setFontItalic(false);
    format.setProperty(QTextFormat::FontPixelSize, qRound(markdownPixelSize(_style.font) * kMarkdownCodeScale));
    format.setForeground(markdownColor(MarkdownColors::kCodeText));
    return format;
}

QTextCharFormat MarkdownFormats::tableHeaderText() const
{
    QTextCharFormat format;
    format.setFontWeight(QFont::Bold);
    return format;
}

QTextBlockFormat MarkdownFormats::paragraph() const
{
    QTextBlockFormat format;
    // Proportional heights are percentages, so a style line height of 1.5 becomes 150.
    format.setLineHeight(_style.lineHeight * 100, QTextBlockFormat::ProportionalHeight);
    format.setBottomMargin(markdownPixelSize(_style.font) * 0.5);
    // The sheet's margins replace the one above in any case, but the proportional line height
    // gives way only if the look has its own. The height is measured against the look's size, or
    // the body size when it has none.
    if (_style.sheet) {
        const MarkdownTextLook& look = _style.sheet->paragraph;
        markdownApplyLook(format, look, look.pixelSize > 0 ? look.pixelSize : markdownPixelSize(_style.font));
    }
    return format;
}

QTextBlockFormat MarkdownFormats::quoteParagraph() const
{
    if (!_style.sheet || !_style.sheet->quote) {
        return paragraph();
    }
    QTextBlockFormat format = paragraph();
    const MarkdownTextLook& look = _style.sheet->quote->text;
    // paragraph() may have left the sheet paragraph's least height in the format. A quote look
    // without a line height must not inherit that, so the style's proportional height is put back
    // before the look is applied.
    if (look.lineHeight <= 0) {
        format.setLineHeight(_style.lineHeight * 100, QTextBlockFormat::ProportionalHeight);
    }
    markdownApplyLook(format, look, look.pixelSize > 0 ? look.pixelSize : markdownPixelSize(_style.font));
    return format;
}

// Gives the sheet's look for a level, or null when there is no sheet or it leaves that level out;
// callers then use the built-in heading. The pointer refers into the sheet held by the style and
// is not a copy, so it must not be kept beyond it.
const MarkdownTextLook* MarkdownFormats::sheetHeading(int level) const
{
    if (!_style.sheet) {
        return nullptr;
    }
    const std::optional<MarkdownTextLook>& look = _style.sheet->headings[size_t(std::clamp(level, 1, 6) - 1)];
    return look ? &*look : nullptr;
}

QTextBlockFormat MarkdownFormats::heading(int level) const
{
    if (const MarkdownTextLook* look = sheetHeading(level)) {
        // Begins with an empty format instead of paragraph(), so no paragraph spacing or line
        // height leaks into a heading the sheet describes.
        QTextBlockFormat format;
        format.setHeadingLevel(std::clamp(level, 1, 6));
        markdownApplyLook(format, *look, look->pixelSize > 0 ? look->pixelSize : markdownPixelSize(_style.font));
        return format;
    }
    QTextBlockFormat format = paragraph();
    const qreal size = markdownPixelSize(_style.font);
    format.setHeadingLevel(std::clamp(level, 1, 6));
    // Replaces both the value and the type of the line height, so a least height from a sheet's
    // paragraph look does not remain. The margins below likewise override paragraph()'s. With a 16
    // px body, h1 and h2 get 16 px above, h3 to h6 get 12, and all get 8 below.
    format.setLineHeight(120, QTextBlockFormat::ProportionalHeight);
    format.setTopMargin(size * (level <= 2 ? 1.0 : 0.75));
    format.setBottomMargin(size * 0.5);
    return format;
}

// Sets no margins, so the lines of one code block, each a text block, follow each other without
// gaps.
QTextBlockFormat MarkdownFormats::codeLine() const
{
    QTextBlockFormat format;
    format.setLineHeight(130, QTextBlockFormat::ProportionalHeight);
    return format;
}

QTextBlockFormat MarkdownFormats::rule() const
{
    QTextBlockFormat format;
    // The ruler is a property of the block itself, so no text is needed to show it; 100 percent
    // spans the available width.
    format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
    format.setBackground(markdownColor(MarkdownColors::kRule));
    format.setTopMargin(markdownPixelSize(_style.font) * 0.5);
    format.setBottomMargin(markdownPixelSize(_style.font) * 0.5);
    return format;
}

// A block given this format takes up no height: its lines are fixed at zero and it has no margins.
// A proportional height of zero would not say the same, as it scales the font's spacing.
QTextBlockFormat MarkdownFormats::collapsed() const
{
    QTextBlockFormat format;
    format.setLineHeight(0, QTextBlockFormat::FixedHeight);
    return format;
}

QTextFrameFormat MarkdownFormats::codeFrame(const QString& language) const
{
    QTextFrameFormat format;
    format.setBackground(markdownColor(MarkdownColors::kCodeBackground));
    format.setBorder(1);
    format.setBorderBrush(markdownColor(MarkdownColors::kCodeBorder));
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setPadding(10);
    format.setTopMargin(4);
    format.setBottomMargin(markdownPixelSize(_style.font) * 0.6);
    // The kind lets later code tell this frame from a quote's, and the language is stored as
    // given, even when empty.
    format.setProperty(kMarkdownBlockKindProperty, int(MarkdownBlockKind::Code));
    format.setProperty(kMarkdownCodeLanguageProperty, language);
    return format;
}

// Builds one of two looks. With a sheet quote, the frame has no background and its left margin
// makes room for the rule: a 3 px rule with 12 px padding gives 15. Otherwise it is a padded,
// filled box without rule properties. Both are marked as Quote, so code looking for quotes finds
// either.
QTextFrameFormat MarkdownFormats::quoteFrame() const
{
    QTextFrameFormat format;
    if (_style.sheet && _style.sheet->quote) {
        const MarkdownQuoteLook& look = *_style.sheet->quote;
        // The rule and the space after it are the frame's left margin; the view draws the rule there.
        format.setLeftMargin(look.ruleWidth + look.paddingLeft);
        format.setBottomMargin(look.spaceBelow);
        format.setProperty(kMarkdownBlockKindProperty, int(MarkdownBlockKind::Quote));
        format.setProperty(kMarkdownQuoteRuleColorProperty, look.rule);
        format.setProperty(kMarkdownQuoteRuleWidthProperty, look.ruleWidth);
        return format;
    }
    format.setBackground(markdownColor(MarkdownColors::kQuoteBackground));
    format.setPadding(8);
    format.setLeftMargin(4);
    format.setBottomMargin(markdownPixelSize(_style.font) * 0.5);
    format.setProperty(kMarkdownBlockKindProperty, int(MarkdownBlockKind::Quote));
    return format;
}

QTextTableFormat MarkdownFormats::table(int columns) const
{
    QTextTableFormat format;
    format.setBorder(1);
    format.setBorderBrush(markdownColor(MarkdownColors::kTableBorder));
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    // Neighbouring cells share one border line; with the zero spacing below, the grid shows single
    // lines instead of a box around each cell.
    format.setBorderCollapse(true);
    format.setCellSpacing(0);
    format.setCellPadding(6);
    format.setBottomMargin(markdownPixelSize(_style.font) * 0.6);
    format.setColumns(columns);
    return format;
}

QTextTableCellFormat MarkdownFormats::headerCell() const
{
    QTextTableCellFormat format;
    format.setBackground(markdownColor(MarkdownColors::kTableHeaderBackground));
    return format;
}

// Depth counts from 0 for the outermost list and must not be negative, since it indexes the
// bullets. Depth 4 gives a circle (4 % 3 is 1) and an indent of 5; ordered lists use decimal
// numbers at every depth.
QTextListFormat MarkdownFormats::list(bool ordered, int depth) const
{
    QTextListFormat format;
    if (ordered) {
        format.setStyle(QTextListFormat::ListDecimal);
    } else {
        static constexpr QTextListFormat::Style kBullets[]
            = { QTextListFormat::ListDisc, QTextListFormat::ListCircle, QTextListFormat::ListSquare };
        format.setStyle(kBullets[depth % 3]);
    }
    format.setIndent(depth + 1);
    return format;
}

QTextCharFormat MarkdownFormats::codeRun(QLatin1StringView scope)
{
    // "title.class.inherited" falls back to "title.class", then to "title".
    const MarkdownCodeScope* entry = markdownFindScope(scope);
    // Each pass cuts the text from the last dot on, so the loop ends at a match or when no dot is
    // left. Only the view shrinks; no string is copied.
    while (!entry && scope.contains(QLatin1Char('.'))) {
        scope = scope.left(scope.lastIndexOf(QLatin1Char('.')));
        entry = markdownFindScope(scope);
    }
    // Stays empty for an unknown scope, so merging it over a base format changes nothing.
    QTextCharFormat format;
    if (entry) {
        format.setForeground(markdownColor(entry->color));
        if (entry->italic) {
            format.setFontItalic(true);
        }
        if (entry->bold) {
            format.setFontWeight(QFont::Bold);
        }
    }
    return format;
}

// Copies the base so that the message keeps the size and family of the text around it; only the
// colour and tooltip are replaced.
QTextCharFormat MarkdownFormats::mathError(const QTextCharFormat& base, const QString& tip)
{
    QTextCharFormat format = base;
    format.setForeground(markdownColor(MarkdownColors::kMathError));
    format.setToolTip(tip);
    return format;
}

} // namespace kestrine
