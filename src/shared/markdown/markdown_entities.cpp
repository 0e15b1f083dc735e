#include "shared/markdown/markdown_entities.h"

namespace kestrine {

namespace {

struct MarkdownNamedEntity {
    QLatin1StringView name;
    char32_t code;
};

constexpr MarkdownNamedEntity kMarkdownNamedEntities[] = {
    { QLatin1StringView("amp"), U'&' },
    { QLatin1StringView("lt"), U'<' },
    { QLatin1StringView("gt"), U'>' },
    { QLatin1StringView("quot"), U'"' },
    { QLatin1StringView("apos"), U'\'' },
    { QLatin1StringView("nbsp"), 0xA0 },
    { QLatin1StringView("copy"), 0xA9 },
    { QLatin1StringView("reg"), 0xAE },
    { QLatin1StringView("trade"), 0x2122 },
    { QLatin1StringView("hellip"), 0x2026 },
    { QLatin1StringView("mdash"), 0x2014 },
    { QLatin1StringView("ndash"), 0x2013 },
    { QLatin1StringView("lsquo"), 0x2018 },
    { QLatin1StringView("rsquo"), 0x2019 },
    { QLatin1StringView("ldquo"), 0x201C },
    { QLatin1StringView("rdquo"), 0x201D },
    { QLatin1StringView("middot"), 0xB7 },
    { QLatin1StringView("times"), 0xD7 },
    { QLatin1StringView("divide"), 0xF7 },
    { QLatin1StringView("deg"), 0xB0 },
    { QLatin1StringView("plusmn"), 0xB1 },
    { QLatin1StringView("laquo"), 0xAB },
    { QLatin1StringView("raquo"), 0xBB },
    { QLatin1StringView("bull"), 0x2022 },
    { QLatin1StringView("euro"), 0x20AC },
    { QLatin1StringView("yen"), 0xA5 },
    { QLatin1StringView("pound"), 0xA3 },
    { QLatin1StringView("cent"), 0xA2 },
    { QLatin1StringView("sect"), 0xA7 },
    { QLatin1StringView("para"), 0xB6 },
    { QLatin1StringView("larr"), 0x2190 },
    { QLatin1StringView("rarr"), 0x2192 },
    { QLatin1StringView("uarr"), 0x2191 },
    { QLatin1StringView("darr"), 0x2193 },
    { QLatin1StringView("le"), 0x2264 },
    { QLatin1StringView("ge"), 0x2265 },
    { QLatin1StringView("ne"), 0x2260 },
    { QLatin1StringView("infin"), 0x221E },
    { QLatin1StringView("zwj"), 0x200D },
    { QLatin1StringView("zwnj"), 0x200C },
};

QString markdownCodePoint(char32_t code)
{
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return QString(QChar::ReplacementCharacter);
    }
    return QString::fromUcs4(&code, 1);
}

} // namespace

QString decodeMarkdownEntity(const QString& entity)
{
    if (entity.size() < 3 || !entity.startsWith(QLatin1Char('&')) || !entity.endsWith(QLatin1Char(';'))) {
        return entity;
    }
    const QStringView body = QStringView(entity).mid(1, entity.size() - 2);
    if (body.startsWith(QLatin1Char('#'))) {
        const bool hex = body.size() > 1 && (body[1] == QLatin1Char('x') || body[1] == QLatin1Char('X'));
        const QStringView digits = body.mid(hex ? 2 : 1);
        bool ok = false;
        const qulonglong value = digits.size() <= 8 ? digits.toULongLong(&ok, hex ? 16 : 10) : 0;
        return ok ? markdownCodePoint(char32_t(std::min<qulonglong>(value, 0x110000)))
                  : QString(QChar::ReplacementCharacter);
    }
    for (const MarkdownNamedEntity& named : kMarkdownNamedEntities) {
        if (body == named.name) {
            return markdownCodePoint(named.code);
        }
    }
    return entity;
}

} // namespace kestrine
