#include "core/design_system/tokens/app_typography.h"

namespace kestrine {

namespace {

struct Style {
    int pixelSize;
    QFont::Weight weight;
};

Style styleOf(AppTypography::Role role)
{
    using Role = AppTypography::Role;
    switch (role) {
    case Role::HeadlineMedium:
        return { 28, QFont::Normal };
    case Role::HeadlineSmall:
        return { 24, QFont::Normal };
    case Role::TitleLarge:
        return { 22, QFont::Normal };
    case Role::TitleMedium:
        return { 16, QFont::Medium };
    case Role::TitleSmall:
        return { 14, QFont::Medium };
    case Role::BodyLarge:
        return { 16, QFont::Normal };
    case Role::BodyMedium:
        return { 14, QFont::Normal };
    case Role::BodySmall:
        return { 12, QFont::Normal };
    case Role::LabelLarge:
        return { 14, QFont::Medium };
    case Role::LabelMedium:
        return { 12, QFont::Medium };
    case Role::LabelSmall:
        return { 11, QFont::Medium };
    }
    return { 14, QFont::Normal };
}

} // namespace

const QStringList& AppTypography::fontFamilies()
{
    // A CJK face draws the punctuation that Latin and CJK text share (’ “ ” —) full width, as
    // Chinese text sets it, which tears English words apart; so a Latin face comes first, and
    // characters it lacks (the CJK ones) fall through to the CJK faces.
    static const QStringList families {
        QStringLiteral("DejaVu Sans"),
        QStringLiteral("Segoe UI"),
        QStringLiteral("Noto Sans CJK SC"),
        QStringLiteral("Noto Sans SC"),
        QStringLiteral("Microsoft YaHei"),
    };
    return families;
}

const QStringList& AppTypography::monospaceFamilies()
{
    static const QStringList families {
        QStringLiteral("Consolas"),
        QStringLiteral("DejaVu Sans Mono"),
        QStringLiteral("Noto Sans Mono CJK SC"),
        QStringLiteral("Microsoft YaHei"),
    };
    return families;
}

QFont AppTypography::font(Role role)
{
    const Style style = styleOf(role);
    QFont font;
    font.setFamilies(fontFamilies());
    font.setPixelSize(style.pixelSize);
    font.setWeight(style.weight);
    return font;
}

int AppTypography::pixelSize(Role role)
{
    return styleOf(role).pixelSize;
}

} // namespace kestrine
