#pragma once

// The Encoding Standard's decoders of the Chinese double-byte encodings (see web_encodings.h).

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace kestrine::text {

// gb18030 as the standard decodes it, which is how it decodes GBK (and so "gb2312") too: its index
// of two-byte codes and its ranges of four-byte ones. What is no text becomes U+FFFD, and `replaced`
// tells whether anything did. None when this system has no table to build the index from.
std::optional<QString> decodeGb18030(QByteArrayView bytes, bool* replaced = nullptr);

// Big5 as the standard decodes it: its index (the Hong Kong additions, the ETEN extensions, no
// private-use characters) and the four codes that are a letter and its accent.
std::optional<QString> decodeBig5(QByteArrayView bytes, bool* replaced = nullptr);

} // namespace kestrine::text
