#pragma once

// Every JSON body and file of the system goes through nlohmann's ordered_json: it keeps key order
// and tells 3 from 3.0. The readers below are lenient about what is missing and strict about kinds:
// a missing or null text reads as "" (or the default), a missing number as 0, a missing flag as
// false, numbers may be integers or reals, and a value of the wrong kind fails with a FormatError.
// A real where an integer is expected is cut toward zero; one whose whole part lies outside the
// 64-bit range fails like a value of the wrong kind.

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <string_view>

namespace kestrine {

using Json = nlohmann::ordered_json;

namespace json {

// The deepest nesting of arrays and objects that parse() accepts. Every value of the system is a few
// levels deep; the bound keeps a hostile text from exhausting the stack of the code that walks it.
inline constexpr int kMaxNesting = 512;

// Parses UTF-8 bytes. Every failure (malformed text, a number beyond a double's range, nesting
// deeper than kMaxNesting) is a FormatError.
Json parse(const QByteArray& bytes);
QByteArray dump(const Json& value);

inline std::string key(std::string_view k)
{
    return std::string(k);
}
inline Json str(const QString& text)
{
    return Json(text.toStdString());
}
inline QString toQString(const std::string& text)
{
    return QString::fromStdString(text);
}

// The value under `key`, or nullptr when the object has none (or is not an object).
const Json* find(const Json& object, std::string_view key);

QString readString(const Json& object, std::string_view key, const QString& fallback = {});
std::optional<QString> readOptionalString(const Json& object, std::string_view key);
qint64 readInt(const Json& object, std::string_view key, qint64 fallback = 0);
std::optional<qint64> readOptionalInt(const Json& object, std::string_view key);
double readDouble(const Json& object, std::string_view key, double fallback = 0);
std::optional<double> readOptionalDouble(const Json& object, std::string_view key);
bool readBool(const Json& object, std::string_view key, bool fallback = false);
std::optional<bool> readOptionalBool(const Json& object, std::string_view key);
// The list of texts under `key`; missing gives an empty list.
QStringList readStringList(const Json& object, std::string_view key);
// The object or array under `key`, or nullptr when missing or null; another kind fails.
const Json* readObject(const Json& object, std::string_view key);
const Json* readArray(const Json& object, std::string_view key);

// A value's own text for envelope codes and ids that the service sends as numbers or texts:
// 200 → "200", 3.0 → "3.0", "x" → "x", null → none.
std::optional<QString> valueAsText(const Json& value);

} // namespace json
} // namespace kestrine
