/*
 * Encodes three bytes at a time into four characters, and decodes by shifting six-bit values
 * through an accumulator. Both directions size their output exactly beforehand and then write
 * through raw pointers, so the length arithmetic and the loops must agree. The decode table is
 * built from the encoding alphabet at compile time, which keeps the two in step.
 */
#include "core/text/base64_text.h"

#include "core/errors/app_failure.h"

#include <array>

namespace kestrine::text {

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr qint8 kBase64Invalid = -1;
constexpr qint8 kBase64Padding = -2;

constexpr std::array<qint8, 128> base64DecodeTable()
{
    std::array<qint8, 128> table {};
    table.fill(kBase64Invalid);
    for (int i = 0; i < 64; ++i) {
        table[size_t(kBase64Alphabet[i])] = qint8(i);
    }
    table[size_t('=')] = kBase64Padding;
    return table;
}

constexpr std::array<qint8, 128> kBase64Decode = base64DecodeTable();

qint8 base64Value(char16_t c)
{
    // The range check has to come before the lookup: the table has 128 entries, while a UTF-16
    // unit can be far larger.
    return c < 128 ? kBase64Decode[c] : kBase64Invalid;
}

} // namespace

qsizetype base64Length(qsizetype byteCount)
{
    // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters, 0 bytes
    // give 0.
    return (byteCount + 2) / 3 * 4;
}

void appendBase64(QString& out, QByteArrayView bytes)
{
    const qsizetype start = out.size();
    out.resize(start + base64Length(bytes.size()));
    // Taken after the resize, which may move the buffer.
    char16_t* write = reinterpret_cast<char16_t*>(out.data()) + start;
    const auto* in = reinterpret_cast<const quint8*>(bytes.data());
    const qsizetype whole = bytes.size() / 3 * 3;
    for (qsizetype i = 0; i < whole; i += 3) {
        const quint32 group = (quint32(in[i]) << 16) | (quint32(in[i + 1]) << 8) | in[i + 2];
        *write++ = char16_t(kBase64Alphabet[(group >> 18) & 63]);
        *write++ = char16_t(kBase64Alphabet[(group >> 12) & 63]);
        *write++ = char16_t(kBase64Alphabet[(group >> 6) & 63]);
        *write++ = char16_t(kBase64Alphabet[group & 63]);
    }
    const qsizetype rest = bytes.size() - whole;
    if (rest > 0) {
        // The missing bytes count as zero bits: the single byte 0x4D becomes "TQ==", while two
        // bytes give three characters and one "=".
        const quint32 group = (quint32(in[whole]) << 16) | (rest == 2 ? quint32(in[whole + 1]) << 8 : 0);
        *write++ = char16_t(kBase64Alphabet[(group >> 18) & 63]);
        *write++ = char16_t(kBase64Alphabet[(group >> 12) & 63]);
        *write++ = rest == 2 ? char16_t(kBase64Alphabet[(group >> 6) & 63]) : u'=';
        *write++ = u'=';
    }
}

QByteArray decodeBase64Strict(QStringView text)
{
    if (text.size() % 4 != 0) {
        throw FormatError(QStringLiteral("Invalid length, must be multiple of four"));
    }
    qsizetype padding = 0;
    // Counting stops at three, enough to reject; an "=" before the trailing run is caught in the
    // decoding loop.
    for (qsizetype i = text.size() - 1; i >= 0 && padding < 3 && text[i] == u'='; --i) {
        ++padding;
    }
    if (padding > 2) {
        throw FormatError(QStringLiteral("Invalid padding character"));
    }
    // "TQ==" gives 4 / 4 * 3 - 2 = 1 byte. The loop fills exactly this many, so nothing stays
    // uninitialized.
    QByteArray bytes(text.size() / 4 * 3 - padding, Qt::Uninitialized);
    auto* out = reinterpret_cast<quint8*>(bytes.data());
    const qsizetype dataEnd = text.size() - padding;
    quint32 group = 0;
    int bits = 0;
    qsizetype written = 0;
    for (qsizetype i = 0; i < dataEnd; ++i) {
        const qint8 value = base64Value(text[i].unicode());
        if (value == kBase64Padding) {
            throw FormatError(QStringLiteral("Invalid padding character"));
        }
        if (value == kBase64Invalid) {
            throw FormatError(QStringLiteral("Invalid character"));
        }
        // Bits already written are never cleared: they shift off the top, and the cast to quint8
        // drops them.
        group = (group << 6) | quint32(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out[written++] = quint8(group >> bits);
        }
    }
    return bytes;
}

} // namespace kestrine::text
