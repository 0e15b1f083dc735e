#pragma once

#include <QString>

namespace kestrine::text {

// The plain text form of a real, as ECMAScript-style clients write numbers: the shortest digits
// that read back as the same value, with ".0" after a whole number ("1.0", "0.7", "3.0", "1e+21",
// "1e-7", "NaN", "Infinity"). Files and bodies that must keep a real recognisable as a real use it.
QString shortestReal(double value);

} // namespace kestrine::text
