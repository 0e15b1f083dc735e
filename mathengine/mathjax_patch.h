#pragma once

#include <QString>

namespace kestrine {

// Makes MathJax 3.2.2's core.js fast in Qt's JavaScript engine. As shipped, every MathML node builds
// its attributes as a chain of prototype objects that gain properties one by one, and Qt 6.4's engine
// walks its internal classes each time a prototype object changes: about 60 ms a formula. The patch
// builds the defaults in one step and keeps the explicit and inherited attributes in plain objects
// whose lookups fall back in order; the output is the same. Throws std::runtime_error when a replaced piece
// is not found exactly once, so an update of the package cannot silently lose the patch.
QString patchMathJaxCore(QString source);

} // namespace kestrine
