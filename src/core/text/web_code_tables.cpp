/*
 * Decodes all the codes of an encoding in one pass and splits the text at line feeds, so that a
 * piece's position is its pointer; two helpers classify and append code points.
 */
#include "core/text/web_code_tables.h"

#include <QList>
#include <QStringDecoder>

namespace kestrine::text {

std::vector<char32_t> webSystemCodeTable(
    const char* converter, QByteArrayView prefix, int count, int (*pointer)(int lead, int trail))
{
    QByteArray pairs;
    pairs.reserve(qsizetype(count) * (prefix.size() + 3));
    int made = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            // Pairs that are no code give -1 and are passed over: in Big5, 0x817E is pointer 62
            // and 0x81A1 is 63. A gap in the pointers leaves `made` short of `count`.
            if (pointer(lead, trail) == made) {
                pairs.append(prefix).append(char(lead)).append(char(trail)).append('\n');
                ++made;
            }
        }
    }
    QStringDecoder decoder(converter, QStringConverter::Flag::Stateless);
    if (!decoder.isValid() || made != count) {
        return {};
    }
    const QString text = decoder.decode(pairs);
    std::vector<char32_t> table;
    table.reserve(size_t(count) + 1);
    for (const QStringView piece : QStringView(text).split(u'\n')) {
        char32_t point = 0;
        // A piece of two ordinary characters, such as a letter and a combining accent, fits
        // neither branch and stays 0.
        if (piece.size() == 1 && !piece[0].isSurrogate()) {
            point = piece[0].unicode();
        } else if (piece.size() == 2 && piece[0].isHighSurrogate() && piece[1].isLowSurrogate()) {
            point = QChar::surrogateToUcs4(piece[0], piece[1]);
        }
        // No two-byte code is ASCII or a control: such a character is the converter's stand-in for none.
        table.push_back(point == QChar::ReplacementCharacter || point < 0x80 ? 0 : point);
    }
    // The text ends with a line feed: one piece more than the codes.
    if (table.size() != size_t(count) + 1) {
        // With a piece too many or too few, positions would no longer match pointers.
        return {};
    }
    table.pop_back();
    return table;
}

bool webPrivateUse(char32_t point)
{
    return (point >= 0xE000 && point <= 0xF8FF) || point >= 0xF0000;
}

void webAppendPoint(QString& text, char32_t point)
{
    // U+20000, for example, becomes D840 DC00.
    if (point >= 0x10000) {
        text.append(QChar(QChar::highSurrogate(point))).append(QChar(QChar::lowSurrogate(point)));
    } else {
        text.append(QChar(char16_t(point)));
    }
}

} // namespace kestrine::text
