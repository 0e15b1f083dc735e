#pragma once

// The Encoding Standard's decoders of the Japanese and Korean double-byte encodings (see
// web_encodings.h).

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace kestrine::text {

// Shift_JIS as the standard decodes it (Windows' with the NEC and IBM rows): its index jis0208, the
// half-width katakana, the user-defined rows as private-use characters. What is no text becomes
// U+FFFD, and an ASCII byte after a lead byte it cannot go with is read again ("\x82A" is U+FFFD,
// "A"). `replaced` tells whether anything was replaced. None when this system has no table to build
// the index from.
std::optional<QString> decodeShiftJis(QByteArrayView bytes, bool* replaced = nullptr);

// EUC-JP as the standard decodes it: JIS X 0208 (index jis0208), JIS X 0212 after 0x8F (index
// jis0212), half-width katakana after 0x8E.
std::optional<QString> decodeEucJp(QByteArrayView bytes, bool* replaced = nullptr);

// EUC-KR as the standard decodes it, which is Windows' 949: its index euc-kr (no private-use
// characters).
std::optional<QString> decodeEucKr(QByteArrayView bytes, bool* replaced = nullptr);

} // namespace kestrine::text
