#pragma once

#include <string>
#include <string_view>

namespace kestrine::html_references {

// Character references read as HTML reads them, for the XHTML reader: the five XML declares and
// plain numbers at once, and every other one (`&nbsp;`, `&#146;`, `&notit;`) as gumbo reads it in
// text and in an attribute's value, which differ for a name that only starts with a known one
// ("&notit;" is "¬it;" in text, as written in an attribute). A thread keeps gumbo's answers.

// Asks gumbo, in one parse, how HTML reads the references of the page it was not asked for yet;
// false when the page holds too many.
bool learn(std::string_view page);

// The code point of a numeric reference's body ("#123", "#x7B"; capped above the last one), -1 when
// it is none.
long codePoint(std::string_view body);

// Whether HTML and XML read a reference to the code point alike; HTML replaces or maps the others
// (0, the C1 controls as windows-1252, surrogates, noncharacters).
bool readAlike(long c);

// Appends the code point as UTF-8.
void appendUtf8(std::string& out, long c);

// Appends `raw` with its references read (learnt before); false at one that XML does not read whole
// (no ";" in time, no name) or one not learnt.
bool decode(std::string_view raw, bool attribute, std::string& out);

} // namespace kestrine::html_references
