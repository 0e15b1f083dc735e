#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace kestrine::text {

// Base64 (RFC 4648, section 4: standard alphabet, "=" padding, no line breaks) written straight into
// and read straight out of text, so large bodies are not copied through intermediate buffers.

// Appends the base64 form of `bytes` to `out`.
void appendBase64(QString& out, QByteArrayView bytes);
// The number of characters the base64 form of `byteCount` bytes takes.
qsizetype base64Length(qsizetype byteCount);
// The bytes of a base64 text, checked whole: a length that is not a multiple of four, a character
// outside the alphabet or misplaced padding fails with a FormatError.
QByteArray decodeBase64Strict(QStringView text);

} // namespace kestrine::text
