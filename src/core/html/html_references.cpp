/*
 * Turns character references into the code points they stand for, by a search in a sorted table
 * for names and by arithmetic for numbers. One template reads the reference at the start of a text
 * in UTF-8 or UTF-16 and reports its length. The decoders look for each "&", ask it, copy the text
 * between, and go on after what it took. The XHTML decoder first checks that XML would read the
 * reference whole, and gives up otherwise.
 */
#include "core/html/html_references.h"

#include "core/html/html_tree_rules.h"

#include <algorithm>
#include <iterator>
#include <type_traits>
#include <utility>

namespace kestrine::html_references {

namespace {

constexpr size_t npos = std::string_view::npos;

// Every named character reference of HTML5, with the one or two code points it stands for.
struct NamedReference {
    std::string_view name;
    char32_t first;
    // 0 when the name stands for one code point.
    char32_t second;
    // HTML reads the name without its ";" too.
    bool withoutSemicolon;
};

// Names are held without "&" and ";" and sorted by their bytes, as string_view compares them.
constexpr NamedReference kNamedReferences[] = {
#include "core/html/html_reference_table.inc"
};

// The longest name, and the longest HTML reads without its ";" ("&frac34", "&middot").
constexpr size_t kLongestName = 31;
// Bounds how far back the search for a name without its ";" has to start.
constexpr size_t kLongestNameWithoutSemicolon = 6;
// What the XHTML reader looks through for a reference's ";".
constexpr size_t kMaxXmlReference = 32;

static_assert(std::is_sorted(std::begin(kNamedReferences), std::end(kNamedReferences),
                  [](const NamedReference& a, const NamedReference& b) { return a.name < b.name; }),
    "the lookup is a binary search");
// A longer name would compile but never be found: the reader gathers and tries no more characters
// than these limits allow.
static_assert(std::all_of(std::begin(kNamedReferences), std::end(kNamedReferences), [](const NamedReference& named) {
    return named.name.size() <= (named.withoutSemicolon ? kLongestNameWithoutSemicolon : kLongestName);
}));

const NamedReference* referencesNamed(std::string_view name)
{
    // Gives the first name not less than the wanted one, which may be another name, hence the
    // comparison after it.
    const auto* found = std::lower_bound(std::begin(kNamedReferences), std::end(kNamedReferences), name,
        [](const NamedReference& named, std::string_view wanted) { return named.name < wanted; });
    return found != std::end(kNamedReferences) && found->name == name ? found : nullptr;
}

// The names XML predefines, as HTML reads them with their ";".
constexpr std::pair<std::string_view, char32_t> kReferencesPredefined[]
    = { { "gt", U'>' }, { "lt", U'<' }, { "quot", U'"' }, { "amp", U'&' }, { "apos", U'\'' } };

// These names are answered before the table is searched, so both must give the same code point.
static_assert(std::all_of(std::begin(kReferencesPredefined), std::end(kReferencesPredefined),
                  [](const auto& predefined) {
                      const auto found = std::find_if(std::begin(kNamedReferences), std::end(kNamedReferences),
                          [&](const NamedReference& named) { return named.name == predefined.first; });
                      return found != std::end(kNamedReferences) && found->first == predefined.second
                          && found->second == 0;
                  }),
    "the predefined names read as the table reads them");

// The characters the C1 controls 0x80 to 0x9F stand for in a numeric reference: windows-1252's,
// where it has one (the others stay as they are).
constexpr char16_t kReferencesC1[32] = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030,
    0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

char32_t referencesNumber(long value)
{
    // Callers cap the value at 0x110000, so a number too large for any code point lands here as
    // well.
    if (value == 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0xFFFD;
    }
    if (value >= 0x80 && value <= 0x9F) {
        // For 146 (0x92) the index is 0x12, the entry 0x2019.
        return kReferencesC1[value - 0x80];
    }
    return char32_t(value);
}

template <class Unit> char32_t referencesUnit(Unit unit)
{
    // Made unsigned first: where char is signed, the byte 0xE9 would otherwise widen to
    // 0xFFFFFFE9.
    return char32_t(static_cast<std::make_unsigned_t<Unit>>(unit));
}

bool referencesIsAlnum(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int referencesDigit(char32_t c, bool hex)
{
    if (c >= '0' && c <= '9') {
        return int(c - '0');
    }
    if (hex && c >= 'a' && c <= 'f') {
        return int(c - 'a' + 10);
    }
    if (hex && c >= 'A' && c <= 'F') {
        return int(c - 'A' + 10);
    }
    return -1;
}

// HTML's character reference states, over units of UTF-8 or UTF-16 (references are ASCII).
template <class Unit> Reference referencesRead(std::basic_string_view<Unit> text, Place place)
{
    if (text.size() < 2 || text[0] != Unit('&')) {
        return {};
    }
    // Past the end it gives 0, which is no digit, letter or ";", so looking ahead needs no bounds
    // checks.
    const auto at = [&text](size_t i) { return i < text.size() ? referencesUnit(text[i]) : char32_t(0); };
    if (at(1) == '#') {
        const bool hex = at(2) == 'x' || at(2) == 'X';
        size_t i = hex ? 3 : 2;
        // "&#;" and "&#x" have no digit, and their "&" stays as written.
        if (referencesDigit(at(i), hex) < 0) {
            return {};
        }
        long value = 0;
        for (int digit; (digit = referencesDigit(at(i), hex)) >= 0; ++i) {
            // The cap keeps a number of any length from overflowing, while the loop still takes
            // all its digits. From 0x110000 the next step is at most 17825807, which is cut back
            // to the cap.
            value = std::min(value * (hex ? 16 : 10) + digit, 0x110000L);
        }
        if (at(i) == ';') {
            ++i;
        }
        return { i, referencesNumber(value), 0 };
    }
    // The letters and digits after the "&", as far as the longest name (and one more: a name
    // followed by a letter is not that name with its ";").
    char name[kLongestName + 1];
    size_t length = 0;
    // Stops at 32 characters, which is the size of `name`; a run that long matches no name as a
    // whole.
    while (length <= kLongestName && referencesIsAlnum(at(1 + length))) {
        name[length] = char(at(1 + length));
        ++length;
    }
    // With its ";" only the whole run can be the name; without it, the longest name at its start
    // that HTML reads so.
    if (at(1 + length) == ';') {
        // The names XML predefines, most of a page's references, without the search.
        const std::string_view whole(name, length);
        for (const auto& [predefined, c] : kReferencesPredefined) {
            if (whole == predefined) {
                // The two more are the "&" and the ";": "&amp;" has a run of 3 and takes 5.
                return { length + 2, c, 0 };
            }
        }
        if (const NamedReference* named = referencesNamed(whole)) {
            return { length + 2, named->first, named->second };
        }
    }
    // "&notit;" has the run "notit", which is tried at 5, 4 and then 3 characters, where "not" is
    // found and 4 units are taken. Runs shorter than 2 skip the loop, and k stops at 2, so it
    // can't wrap below zero.
    for (size_t k = std::min(length, kLongestNameWithoutSemicolon); k >= 2; --k) {
        const NamedReference* named = referencesNamed(std::string_view(name, k));
        if (!named || !named->withoutSemicolon) {
            continue;
        }
        const char32_t next = at(1 + k);
        // Keeps an address such as "?a=1&copy=2" as written in an attribute. The longest name
        // decides: no shorter one is tried after it.
        if (place == Place::Attribute && (next == '=' || referencesIsAlnum(next))) {
            return {};
        }
        return { k + 1, named->first, named->second };
    }
    return {};
}

void referencesAppend(QString& out, const Reference& reference)
{
    out.append(QString::fromUcs4(&reference.first, 1));
    if (reference.second) {
        out.append(QString::fromUcs4(&reference.second, 1));
    }
}

bool referencesNameCharacter(char c)
{
    // Bytes outside ASCII pass too. Whether the name is a known one is not asked here.
    return c != '&' && c != '<' && c != '>' && c != '"' && c != '\'' && c != '=' && c != ';' && !html_rules::isSpace(c);
}

// Whether XML reads the reference ("&body;") whole: a number, or a name.
bool referencesXmlWhole(std::string_view body)
{
    if (body.empty()) {
        return false;
    }
    if (body[0] == '#') {
        // -1 comes back when a character is no digit of the number's base or when there is no
        // digit at all.
        return codePoint(body) >= 0;
    }
    return std::all_of(body.begin(), body.end(), referencesNameCharacter);
}

} // namespace

Reference read(std::string_view text, Place place)
{
    return referencesRead(text, place);
}

Reference read(QStringView text, Place place)
{
    return referencesRead(std::u16string_view(text.utf16(), size_t(text.size())), place);
}

QString decode(QStringView text, Place place)
{
    qsizetype amp = text.indexOf(QLatin1Char('&'));
    if (amp < 0) {
        return text.toString();
    }
    QString out;
    out.reserve(text.size());
    // Everything before `from` has been written to `out` or read as a reference. In "a&amp;b" the
    // "&" is at 1 and takes 5, so `from` becomes 6. Output is never read again: "&amp;lt;" gives
    // "&lt;".
    qsizetype from = 0;
    for (; amp >= 0; amp = text.indexOf(QLatin1Char('&'), from)) {
        const Reference reference = read(text.sliced(amp), place);
        if (reference.length == 0) {
            // The "&" goes out with the text before it and the search resumes right after, so
            // "&&lt;" gives "&<".
            out.append(text.sliced(from, amp + 1 - from));
            from = amp + 1;
            continue;
        }
        out.append(text.sliced(from, amp - from));
        referencesAppend(out, reference);
        from = amp + qsizetype(reference.length);
    }
    out.append(text.sliced(from));
    return out;
}

QString decodeWhole(QStringView reference)
{
    const Reference read = html_references::read(reference, Place::Text);
    // "&notit;" fails because 4 of its 7 units are read, "&eacute" because it ends without ";". An
    // empty text stops at the first test, before back() needs a character.
    if (read.length == 0 || read.length != size_t(reference.size()) || reference.back() != QLatin1Char(';')) {
        return reference.toString();
    }
    QString out;
    referencesAppend(out, read);
    return out;
}

bool decodeXml(std::string_view raw, Place place, std::string& out)
{
    size_t from = 0;
    for (size_t amp = raw.find('&'); amp != npos; amp = raw.find('&', from)) {
        const size_t end = raw.find(';', amp + 1);
        // Counts the characters between "&" and ";". On false, `out` keeps what earlier turns
        // appended, so the caller has to drop it.
        if (end == npos || end - amp - 1 > kMaxXmlReference
            || !referencesXmlWhole(raw.substr(amp + 1, end - amp - 1))) {
            return false;
        }
        const Reference reference = read(raw.substr(amp), place);
        // At least the "&" is passed, or the search would find it again for ever. A name HTML
        // doesn't know keeps its "&", and its letters follow as plain text. The length is HTML's,
        // not the distance to the ";": "&notit;" in text moves on by 4, leaving "it;".
        const size_t length = std::max(reference.length, size_t(1));
        out.append(raw.substr(from, amp - from));
        if (reference.length == 0) {
            out.push_back('&');
        } else {
            appendUtf8(out, long(reference.first));
            if (reference.second) {
                appendUtf8(out, long(reference.second));
            }
        }
        from = amp + length;
    }
    out.append(raw.substr(from));
    return true;
}

bool readAlike(long c)
{
    // The mask drops the lowest bit, so one test catches both U+1FFFE and U+1FFFF, and likewise in
    // each plane. codePoint's -1 and its cap 0x110000 are both false here.
    return c == 0x09 || c == 0x0A || (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0xD800) || (c >= 0xE000 && c < 0xFDD0)
        || (c >= 0xFDF0 && c <= 0x10FFFF && (c & 0xFFFE) != 0xFFFE);
}

long codePoint(std::string_view body)
{
    if (body.size() < 2 || body[0] != '#') {
        return -1;
    }
    const bool hex = body[1] == 'x' || body[1] == 'X';
    size_t i = hex ? 2 : 1;
    if (i >= body.size()) {
        return -1;
    }
    long value = 0;
    for (; i < body.size(); ++i) {
        // Unlike the reader above, one wrong character makes the whole body no number. "#x7B"
        // gives 7 * 16 + 11 = 123.
        const int digit = referencesDigit(char32_t(static_cast<unsigned char>(body[i])), hex);
        if (digit < 0) {
            return -1;
        }
        value = std::min(value * (hex ? 16 : 10) + digit, 0x110000L);
    }
    return value;
}

void appendUtf8(std::string& out, long c)
{
    // Expects 0 to U+10FFFF without surrogates and checks nothing; references come here with those
    // replaced already. U+20AC takes the three-byte branch and gives E2 82 AC.
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

} // namespace kestrine::html_references
