#pragma once

// What the Encoding Standard's double-byte decoders share (web_chinese_encodings,
// web_east_asian_encodings): their indexes are built once from the system's tables (ICU's, through
// Qt's converters), which hold nearly all of each, and the codes where those part are set as the
// standard has them. What the decoders do with bytes that are no code (what a pair costs, which byte
// is read again) is done by the decoders themselves, not by the converters, whose error handling
// differs.

#include <QByteArrayView>
#include <QString>

#include <vector>

namespace kestrine::text {

// The character of every code of a double-byte encoding as the system's converter reads it, by the
// standard's pointer: for each lead byte from 0x81 to 0xFE and trail byte from 0x40 to 0xFE whose
// `pointer` is the next one, `prefix`, the two bytes and a line feed are decoded (a converter never
// takes an ASCII byte into a sequence it cannot read). 0 where the converter reads no character.
// Empty when the system has no such converter or the pointers are not the `count` from 0 on.
std::vector<char32_t> webSystemCodeTable(
    const char* converter, QByteArrayView prefix, int count, int (*pointer)(int lead, int trail));

// Whether a code point is for private use (the standard's indexes hold none, but for what a decoder
// makes of a user-defined code itself).
bool webPrivateUse(char32_t point);

// Appends a code point, as two UTF-16 units when it lies past the basic plane.
void webAppendPoint(QString& text, char32_t point);

} // namespace kestrine::text
