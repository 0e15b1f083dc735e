#pragma once

#include <QString>
#include <QStringView>

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrine::html_references {

// Character references ("&amp;", "&nbsp;", "&eacute", "&#146;", "&#x1F600;") read as HTML's
// tokenizer reads them: the one reading of references for the HTML toolkit (the XHTML reader and the
// entities a page declares), the markdown renderer and the book import's package texts. Names are
// the 2 125 of HTML5 (html_reference_table.inc, written by scripts/generate_html_references.py),
// 106 of them read without their ";" too; a name is the longest of them that the text starts with.
// A number is read in decimal or hexadecimal, its ";" optional: 0, a surrogate and a number past
// U+10FFFF are U+FFFD, the C1 controls that windows-1252 gives a character are that character
// ("&#146;" is "’"), every other number is its code point (controls and noncharacters too, which
// the HTML parser then reads as U+FFFD in its text, like those written as they are).

// Where a reference stands. A name known without its ";" and followed by a letter, a digit or "="
// is read in text and left as written in an attribute's value ("&notit;" is "¬it;" in text).
enum class Place { Text, Attribute };

// A reference at the start of a text: how many of its units (bytes of UTF-8, or of UTF-16) it takes
// and the one or two code points it stands for. `length` 0: the text starts with no reference, and
// its "&" stays as written.
struct Reference {
    size_t length = 0;
    char32_t first = 0;
    char32_t second = 0;
};

// The reference `text` starts with (at its "&").
Reference read(std::string_view text, Place place);
Reference read(QStringView text, Place place);

// Every reference of `text` read, as HTML reads them there.
QString decode(QStringView text, Place place);

// A reference read as one whole, as markdown and XML read one ("&eacute;", "&#233;"): what it stands
// for when the whole of `reference` is one, else `reference` as written ("&notit;", "&eacute").
QString decodeWhole(QStringView reference);

// Appends `raw` with its references read, for the XHTML reader; false at a reference XML does not
// read whole (no ";" soon enough after it, or no name or number before it), where the page goes to
// the HTML parser.
bool decodeXml(std::string_view raw, Place place, std::string& out);

// The code point of a numeric reference's body ("#123", "#x7B"; capped above the last one), -1 when
// it is none.
long codePoint(std::string_view body);

// Whether HTML and XML read a numeric reference to the code point alike; HTML replaces or maps the
// others (0, the C1 controls as windows-1252, surrogates, noncharacters).
bool readAlike(long c);

// Appends the code point as UTF-8.
void appendUtf8(std::string& out, long c);

} // namespace kestrine::html_references
