#pragma once

#include <QRegularExpression>
#include <QString>

namespace kestrine::text {

// A QRegularExpression that matches the way an ECMAScript RegExp (without the "u" flag) matches.
// Case-insensitive ECMAScript patterns fold only within ASCII for ASCII letters: "s" never matches
// U+017F and "k" never matches the Kelvin sign, which PCRE2's Unicode folding would allow. So a
// caseless pattern is compiled case-sensitively with every ASCII letter outside a character class
// written as "[xX]". Letters inside "[...]" classes must list both cases themselves; patterns are
// expected to spell their literal letters in ASCII. Use kWhitespaceClass for \s.
QRegularExpression ecmaRegex(const QString& pattern, bool ignoreCase = false);

} // namespace kestrine::text
