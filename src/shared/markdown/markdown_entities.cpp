/*
 * Turns one HTML entity reference into the text it stands for. References starting with "&#" are
 * read as decimal or hexadecimal numbers; others are looked up by binary search in a table pulled
 * in at compile time, where its order and name lengths are also checked. Both paths build their
 * result through the same code point conversion, and input that isn't a complete reference comes
 * back unchanged.
 */
#include "shared/markdown/markdown_entities.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace kestrine {

namespace {

// Every named character reference of HTML5, with the one or two code points it stands for.
struct MarkdownNamedEntity {
    std::string_view name;
    char32_t first;
    char32_t second;
};

constexpr MarkdownNamedEntity kMarkdownNamedEntities[] = {
#include "shared/markdown/markdown_entity_table.inc"
};

// The longest name in the table.
constexpr qsizetype kMarkdownEntityNameMax = 31;

static_assert(std::is_sorted(std::begin(kMarkdownNamedEntities), std::end(kMarkdownNamedEntities),
                  [](const MarkdownNamedEntity& a, const MarkdownNamedEntity& b) { return a.name < b.name; }),
    "the lookup is a binary search");
static_assert(std::all_of(std::begin(kMarkdownNamedEntities), std::end(kMarkdownNamedEntities),
    [](const MarkdownNamedEntity& named) { return qsizetype(named.name.size()) <= kMarkdownEntityNameMax; }));

QString markdownCodePoint(char32_t code)
{
    // Surrogate halves are not characters by themselves, so they are replaced like zero and
    // out-of-range values.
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
        // The clamp maps every value beyond Unicode to 0x110000, the first one markdownCodePoint
        // rejects. "&#x1F600;" passes as 0x1F600, while "&#;" has no digits, fails to parse and
        // gives U+FFFD.
        return ok ? markdownCodePoint(char32_t(std::min<qulonglong>(value, 0x110000)))
                  : QString(QChar::ReplacementCharacter);
    }
    // Keeps the copy below within the fixed buffer.
    if (body.size() > kMarkdownEntityNameMax) {
        return entity;
    }
    char name[kMarkdownEntityNameMax];
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char16_t c = body[i].unicode();
        // Narrowing a non-ASCII character to char could turn it into a different, matching name.
        if (c >= 0x80) {
            return entity;
        }
        name[i] = char(c);
    }
    const std::string_view key(name, size_t(body.size()));
    const auto* found = std::lower_bound(std::begin(kMarkdownNamedEntities), std::end(kMarkdownNamedEntities), key,
        [](const MarkdownNamedEntity& named, std::string_view wanted) { return named.name < wanted; });
    // lower_bound gives the first name not less than the key, which may be another name.
    if (found == std::end(kMarkdownNamedEntities) || found->name != key) {
        return entity;
    }
    QString text = markdownCodePoint(found->first);
    if (found->second) {
        text += markdownCodePoint(found->second);
    }
    return text;
}

} // namespace kestrine
