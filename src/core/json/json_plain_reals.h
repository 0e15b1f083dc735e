#pragma once

#include "core/json/json.h"

namespace kestrine::json {

// Compact UTF-8 like dump, but every real in the plain form of text::shortestReal ("3.0", "1e-7"),
// which the stored formats share with their other writers. A real that is not finite has no JSON
// form and fails with a FormatError.
QByteArray dumpPlainReals(const Json& value);

} // namespace kestrine::json
