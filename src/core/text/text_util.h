#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QRegularExpression>
#include <QString>

#include <optional>

namespace kestrine::text {

// The whitespace class of ECMAScript regular expressions (\s), for use inside QRegularExpression
// patterns: PCRE2's \s is ASCII-only and would miss NBSP, U+3000 and the line separators.
inline constexpr const char* kWhitespaceClass
    = "[\\t\\n\\x{000B}\\f\\r "
      "\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]";

// What "." matches in an ECMAScript pattern without the s flag: anything but the four line
// terminators (PCRE2's "." would also take \r, U+2028 and U+2029).
inline constexpr const char* kNotLineTerminatorClass = "[^\\n\\r\\x{2028}\\x{2029}]";

bool isWhitespace(QChar c);
// Trims ECMAScript whitespace at both ends (QString::trimmed differs on U+FEFF and others).
QString trim(const QString& text);
// The same on a view, without a copy.
QStringView trimView(QStringView text);
bool isBlank(const QString& text);

// Fixed decimals rounded half away from zero on the exact binary value: 0.125 → "0.13", 2.5 → "3",
// 1.005 → "1.00" (1.005 is slightly below that in binary).
QString toFixed(double value, int fractionDigits);
// An amount as it is, never cut: a whole amount without decimals (10 → "10"), one with cents with
// its two decimals (29.9 → "29.90").
QString wholeOrCents(double value);

// Text from outside (a name, a word) as a button's text: every "&" doubled, so that it shows as
// written and never turns into a keyboard shortcut.
QString escapeMnemonics(const QString& text);

// A time-ordered UUID (version 7), lower case with hyphens.
QString uuidV7();
QString uuidV7At(qint64 epochMs);
// A random UUID (version 4), lower case with hyphens.
QString uuidV4();

// Time formats of the system.
qint64 unixSeconds(const QDateTime& time);
qint64 epochMillis(const QDateTime& time);
// Local time "2026-12-14T13:55:20.123".
QString localIsoWithMillis(const QDateTime& time);
// UTC "2026-12-14T13:55:20.123Z".
QString utcIsoWithMillis(const QDateTime& time);

} // namespace kestrine::text
