/*
 * Small text helpers that keep no state: white space trimming, numbers with fixed decimals,
 * mnemonic escaping, UUIDs and time stamps. Trimming and the blank test share one definition of
 * white space, so they agree on which characters count. Fixed decimals are rounded on the exact
 * decimal digits of the double, not by arithmetic, and the money form builds on that result.
 */
#include "core/text/text_util.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <QUuid>

#include <array>
#include <charconv>
#include <cmath>

namespace kestrine::text {

bool isWhitespace(QChar c)
{
    const char16_t u = c.unicode();
    switch (u) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        // The range ends before U+200B, so a zero-width space is not trimmed and makes a text not
        // blank.
        return u >= 0x2000 && u <= 0x200A;
    }
}

QStringView trimView(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isWhitespace(text.at(start))) {
        ++start;
    }
    // Stops at `start`, so a text of white space alone gives an empty view and not a negative
    // length.
    while (end > start && isWhitespace(text.at(end - 1))) {
        --end;
    }
    return text.sliced(start, end - start);
}

QString trim(const QString& text)
{
    const QStringView trimmed = trimView(text);
    // Untouched text keeps sharing its buffer.
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

bool isBlank(const QString& text)
{
    for (QChar c : text) {
        if (!isWhitespace(c)) {
            return false;
        }
    }
    return true;
}

QString toFixed(double value, int fractionDigits)
{
    if (!std::isfinite(value)) {
        return std::isnan(value) ? QStringLiteral("NaN")
                                 : (value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"));
    }
    // Every double has a finite decimal expansion (at most 1074 fraction digits); with enough digits
    // to_chars prints it exactly, so rounding on the text rounds the exact value.
    std::array<char, 1500> buffer {};
    const bool negative = value < 0;
    // The largest double has 309 digits before the point, so with the point and 1100 decimals the
    // text takes at most 1410 characters. `fractionDigits` has to lie between 0 and 1100 for the
    // cuts below to hold.
    auto [end, ec]
        = std::to_chars(buffer.data(), buffer.data() + buffer.size(), std::fabs(value), std::chars_format::fixed, 1100);
    if (ec != std::errc()) {
        return QString::number(value, 'f', fractionDigits);
    }
    std::string digits(buffer.data(), end);
    const auto dot = digits.find('.');
    std::string intPart = digits.substr(0, dot);
    std::string fracPart = digits.substr(dot + 1);
    // The first dropped digit decides, and a half goes away from zero: 2.5 with no decimals gives
    // "3". But 1.005 is stored slightly below that value, so two decimals give "1.00".
    const bool roundUp = fracPart.size() > size_t(fractionDigits) && fracPart[size_t(fractionDigits)] >= '5';
    std::string kept = intPart + fracPart.substr(0, size_t(fractionDigits));
    if (roundUp) {
        // Carries through nines with the point left out: 9.999 with two decimals keeps "999",
        // which turns to "000" and then "1000", read as "10.00".
        int i = int(kept.size()) - 1;
        while (i >= 0) {
            if (kept[size_t(i)] == '9') {
                kept[size_t(i)] = '0';
                --i;
            } else {
                ++kept[size_t(i)];
                break;
            }
        }
        if (i < 0) {
            kept.insert(kept.begin(), '1');
        }
    }
    const size_t intLen = kept.size() - size_t(fractionDigits);
    std::string result = kept.substr(0, intLen);
    if (fractionDigits > 0) {
        result += '.';
        result += kept.substr(intLen);
    }
    if (negative) {
        result.insert(result.begin(), '-');
    }
    return QString::fromStdString(result);
}

QString wholeOrCents(double value)
{
    // Rounds before it looks for whole numbers, so 3.999 gives "4" while 2.5 gives "2.50".
    const QString cents = toFixed(value, 2);
    return cents.endsWith(QLatin1String(".00")) ? cents.chopped(3) : cents;
}

QString escapeMnemonics(const QString& text)
{
    QString escaped = text;
    // Qt takes a single "&" in a label as the mark of a shortcut key and shows "&&" as one: "R&D"
    // becomes "R&&D".
    return escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
}

namespace {

QString formatUuid(const std::array<quint8, 16>& b)
{
    static const char* hex = "0123456789abcdef";
    QString out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            out += QLatin1Char('-');
        }
        out += QLatin1Char(hex[b[size_t(i)] >> 4]);
        out += QLatin1Char(hex[b[size_t(i)] & 0xF]);
    }
    return out;
}

} // namespace

QString uuidV7At(qint64 epochMs)
{
    std::array<quint8, 16> b {};
    for (int i = 0; i < 6; ++i) {
        // Puts the low 48 bits of the time first, highest byte first, so that ids sort by their
        // millisecond as text; within one millisecond their order is random.
        b[size_t(i)] = quint8((quint64(epochMs) >> (8 * (5 - i))) & 0xFF);
    }
    QRandomGenerator* random = QRandomGenerator::system();
    for (int i = 6; i < 16; ++i) {
        b[size_t(i)] = quint8(random->bounded(256));
    }
    // Overwrites only the bits that the format fixes, version 7 and the variant, and leaves the
    // other random bits alone. It has to follow the random fill.
    b[6] = quint8(0x70 | (b[6] & 0x0F));
    b[8] = quint8(0x80 | (b[8] & 0x3F));
    return formatUuid(b);
}

QString uuidV7()
{
    return uuidV7At(QDateTime::currentMSecsSinceEpoch());
}

QString uuidV4()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

qint64 unixSeconds(const QDateTime& time)
{
    return time.toSecsSinceEpoch();
}

qint64 epochMillis(const QDateTime& time)
{
    return time.toMSecsSinceEpoch();
}

QString localIsoWithMillis(const QDateTime& time)
{
    // The text names no zone, so it can be read back correctly only where the same local time
    // applies.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString utcIsoWithMillis(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

} // namespace kestrine::text
