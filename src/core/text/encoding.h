#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace kestrine::text {

// UTF-8 decoded strictly: an invalid, overlong, truncated or surrogate sequence gives none instead of
// replacement characters. A leading byte order mark is kept as U+FEFF, as a strict decoder keeps it.
std::optional<QString> decodeUtf8Strict(QByteArrayView bytes);

// Percent-decoding of a URI component: "%XX" escapes become bytes, the result is read as strict UTF-8.
// A malformed escape ("%", "%2", "%zz") or bytes that are not UTF-8 give none. "+" stays "+".
std::optional<QString> percentDecode(const QString& text);

// The ECMAScript encodeURIComponent: every UTF-8 byte except ASCII letters, digits and
// - _ . ! ~ * ' ( ) becomes %XX with upper-case hex digits.
QString encodeUriComponent(const QString& text);

} // namespace kestrine::text
