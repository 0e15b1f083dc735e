#include "core/html/html_references.h"

#include "core/html/html_tree_rules.h"

#include <gumbo.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrine::html_references {

namespace {

constexpr size_t npos = std::string_view::npos;

// The longest name HTML knows is 31 characters; "#x10FFFF" is 8.
constexpr size_t kMaxReferenceName = 32;
// References of one page that gumbo is asked for; a page with more is read by the HTML parser.
constexpr size_t kMaxAskedPerPage = 256;
// What a thread keeps of gumbo's answers.
constexpr size_t kMaxKnownReferences = 4096;

// How HTML reads a reference, in text and in an attribute's value (which differ for a name that
// only starts with a known one: "&notit;" is "¬it;" in text, as written in an attribute).
struct ReferenceReading {
    std::string text;
    std::string attribute;
};

std::unordered_map<std::string, ReferenceReading>& referencesKnown()
{
    thread_local std::unordered_map<std::string, ReferenceReading> known;
    return known;
}

bool referencesNameCharacter(char c)
{
    return c != '&' && c != '<' && c != '>' && c != '"' && c != '\'' && c != '=' && c != ';' && !html_rules::isSpace(c);
}

// What a reference ("&body;") is read as.
enum class ReferenceKind { Malformed, Builtin, Plain, Asked };

ReferenceKind referenceKind(std::string_view body, std::string* key)
{
    if (body.empty()) {
        return ReferenceKind::Malformed;
    }
    if (body[0] == '#') {
        const long c = codePoint(body);
        if (c < 0) {
            return ReferenceKind::Malformed;
        }
        if (readAlike(c)) {
            return ReferenceKind::Plain;
        }
        char hex[16];
        std::snprintf(hex, sizeof hex, "#x%lX", c);
        *key = hex;
        return ReferenceKind::Asked;
    }
    if (!std::all_of(body.begin(), body.end(), referencesNameCharacter)) {
        return ReferenceKind::Malformed;
    }
    if (body == "amp" || body == "lt" || body == "gt" || body == "quot" || body == "apos") {
        return ReferenceKind::Builtin;
    }
    key->assign(body);
    return ReferenceKind::Asked;
}

// The body of the reference at `amp` ("&"), npos when no ";" ends it in time.
size_t referenceEnd(std::string_view raw, size_t amp)
{
    const size_t limit = std::min(raw.size(), amp + 2 + kMaxReferenceName);
    for (size_t i = amp + 1; i < limit; ++i) {
        if (raw[i] == ';') {
            return i;
        }
    }
    return npos;
}

} // namespace

bool readAlike(long c)
{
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
        const char c = body[i];
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0) {
            return -1;
        }
        value = std::min(value * (hex ? 16 : 10) + digit, 0x110000L);
    }
    return value;
}

void appendUtf8(std::string& out, long c)
{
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

bool learn(std::string_view page)
{
    auto& known = referencesKnown();
    std::vector<std::string> asked;
    std::string key;
    for (size_t amp = page.find('&'); amp != npos; amp = page.find('&', amp + 1)) {
        const size_t end = referenceEnd(page, amp);
        if (end == npos || referenceKind(page.substr(amp + 1, end - amp - 1), &key) != ReferenceKind::Asked
            || known.count(key) || std::find(asked.begin(), asked.end(), key) != asked.end()) {
            continue;
        }
        if (asked.size() == kMaxAskedPerPage) {
            return false;
        }
        asked.push_back(key);
    }
    if (asked.empty()) {
        return true;
    }
    std::string probe = "<body>";
    for (const std::string& name : asked) {
        probe.append("<p title=\"&").append(name).append(";\">&").append(name).append(";</p>");
    }
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, probe.data(), probe.size());
    std::vector<ReferenceReading> readings;
    const GumboVector& top = output->root->v.element.children;
    for (unsigned i = 0; i < top.length; ++i) {
        const auto* body = static_cast<const GumboNode*>(top.data[i]);
        if (body->type != GUMBO_NODE_ELEMENT || body->v.element.tag != GUMBO_TAG_BODY) {
            continue;
        }
        const GumboVector& paragraphs = body->v.element.children;
        for (unsigned p = 0; p < paragraphs.length; ++p) {
            const auto* paragraph = static_cast<const GumboNode*>(paragraphs.data[p]);
            if (paragraph->type != GUMBO_NODE_ELEMENT) {
                continue;
            }
            ReferenceReading reading;
            if (const GumboAttribute* title = gumbo_get_attribute(&paragraph->v.element.attributes, "title")) {
                reading.attribute = title->value;
            }
            const GumboVector& texts = paragraph->v.element.children;
            for (unsigned t = 0; t < texts.length; ++t) {
                const auto* text = static_cast<const GumboNode*>(texts.data[t]);
                if (text->type == GUMBO_NODE_TEXT || text->type == GUMBO_NODE_WHITESPACE) {
                    reading.text += text->v.text.text;
                }
            }
            readings.push_back(std::move(reading));
        }
    }
    gumbo_destroy_output(&kGumboDefaultOptions, output);
    if (readings.size() != asked.size()) {
        return false;
    }
    if (known.size() + asked.size() > kMaxKnownReferences) {
        known.clear();
    }
    for (size_t i = 0; i < asked.size(); ++i) {
        known.emplace(std::move(asked[i]), std::move(readings[i]));
    }
    return true;
}

bool decode(std::string_view raw, bool attribute, std::string& out)
{
    const auto& known = referencesKnown();
    std::string key;
    size_t from = 0;
    for (size_t amp = raw.find('&'); amp != npos; amp = raw.find('&', from)) {
        out.append(raw.substr(from, amp - from));
        const size_t end = referenceEnd(raw, amp);
        if (end == npos) {
            return false;
        }
        const std::string_view body = raw.substr(amp + 1, end - amp - 1);
        switch (referenceKind(body, &key)) {
        case ReferenceKind::Malformed:
            return false;
        case ReferenceKind::Builtin:
            out.push_back(body == "amp" ? '&' : body == "lt" ? '<' : body == "gt" ? '>' : body == "quot" ? '"' : '\'');
            break;
        case ReferenceKind::Plain:
            appendUtf8(out, codePoint(body));
            break;
        case ReferenceKind::Asked: {
            const auto found = known.find(key);
            if (found == known.end()) {
                return false;
            }
            out.append(attribute ? found->second.attribute : found->second.text);
            break;
        }
        }
        from = end + 1;
    }
    out.append(raw.substr(from));
    return true;
}

} // namespace kestrine::html_references
