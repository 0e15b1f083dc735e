#pragma once

#include <QString>

#include <optional>

namespace kestrine::number_text {

// The settings form's number fields read and write numbers the way the service's other clients
// do: surrounding white space is ignored, a real may be written "1", "1.", ".5", "1e3",
// "Infinity" or "NaN" (an overflowing exponent reads as an infinity), an integer is decimal or
// "0x" hexadecimal within the 32-bit range.

// The real that `text` names, or none.
std::optional<double> parseReal(const QString& text);
// The integer that `text` names, or none.
std::optional<int> parseInteger(const QString& text);

// The plain form of a real: the shortest digits that read back as the same value, ".0" after a
// whole number ("1.0", "0.7", "1e+21", "1e-7", "NaN", "Infinity").
QString formatReal(double value);

} // namespace kestrine::number_text
