#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrine::html_no_text {

// The characters that are no text: the controls other than white space and the noncharacters
// (U+0001 to U+0008, U+000B, U+000E to U+001F, U+007F to U+009F, U+FDD0 to U+FDEF, U+xFFFE and
// U+xFFFF of every plane). The C1 controls (U+0080 to U+009F) are what a browser shows of them:
// nothing (a page converted to UTF-8 from windows-1252 the wrong way holds its quotes as such); the
// others are U+FFFD each, as the HTML parser we use (gumbo) reads them (the standard's keeps them in
// the tree). An XML parser keeps them all, and a page must read the same whichever way it is read.

// The page (valid UTF-8) with each C1 control left out and each other one as U+FFFD; none when it
// holds none. It is looked through sixteen bytes at a time and copied only when it holds one.
std::optional<std::string> replaced(std::string_view page);

} // namespace kestrine::html_no_text
