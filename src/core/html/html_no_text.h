#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrine::html_no_text {

// The characters HTML's parser reads as U+FFFD wherever they stand: the controls other than white
// space and the noncharacters (U+0001 to U+0008, U+000B, U+000E to U+001F, U+007F to U+009F,
// U+FDD0 to U+FDEF, U+xFFFE and U+xFFFF of every plane). An XML parser keeps them, and a page must
// read the same whichever way it is read.

// The page (valid UTF-8) with each of them as U+FFFD; none when it holds none. It is looked through
// sixteen bytes at a time and copied only when it holds one.
std::optional<std::string> replaced(std::string_view page);

} // namespace kestrine::html_no_text
