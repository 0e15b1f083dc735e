#include "core/html/html_declared_entities.h"

#include "core/html/html_references.h"
#include "core/text/text_work.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrine::html_declared_entities {

namespace {

constexpr size_t npos = std::string_view::npos;

bool entitiesSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// XML's name characters, told by their first byte: every character past ASCII may be one.
bool entitiesNameStart(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

bool entitiesNameCharacter(char c)
{
    return entitiesNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Where the name that starts at `at` ends (`at` when none starts there).
size_t entitiesNameEnd(std::string_view text, size_t at)
{
    if (at >= text.size() || !entitiesNameStart(text[at])) {
        return at;
    }
    size_t end = at + 1;
    while (end < text.size() && entitiesNameCharacter(text[end])) {
        ++end;
    }
    return end;
}

size_t entitiesSkipSpace(std::string_view text, size_t at)
{
    while (at < text.size() && entitiesSpace(text[at])) {
        ++at;
    }
    return at;
}

bool entitiesStartsAt(std::string_view text, size_t at, std::string_view what)
{
    return text.substr(at, what.size()) == what;
}

// Where the markup that starts at `at` with `open` ends, past its `close` (npos: it does not end).
size_t entitiesPast(std::string_view text, size_t at, std::string_view open, std::string_view close)
{
    const size_t end = text.find(close, at + open.size());
    return end == npos ? npos : end + close.size();
}

// Where a declaration ("<!" to ">", quoted literals holding ">" or "]") ends, past its ">".
size_t entitiesPastDeclaration(std::string_view text, size_t at)
{
    for (size_t k = at + 2; k < text.size(); ++k) {
        if (text[k] == '"' || text[k] == '\'') {
            k = text.find(text[k], k + 1);
            if (k == npos) {
                return npos;
            }
        } else if (text[k] == '>') {
            return k + 1;
        }
    }
    return npos;
}

// The code point of a character reference's body ("#38", "#x26") that is read where its entity is
// declared; -1 for one that is not: none XML allows, or one HTML reads otherwise than XML ("&#133;"
// is "…" to HTML), which is read where the entity is used, as the page's own references are.
long entitiesCharacter(std::string_view body)
{
    if (body.size() >= 2 && body[1] == 'X') {
        return -1;
    }
    const long value = html_references::codePoint(body);
    return value >= 0 && html_references::readAlike(value) ? value : -1;
}

// Where the character reference that an "&" at `amp` may start ends: at its ";" when it has one
// after "#" and its digits, else at the first character that is none of them.
size_t entitiesReferenceEnd(std::string_view text, size_t amp)
{
    size_t at = amp + 1;
    if (at >= text.size() || text[at] != '#') {
        return at;
    }
    ++at;
    const bool hex = at < text.size() && (text[at] == 'x' || text[at] == 'X');
    if (hex) {
        ++at;
    }
    while (at < text.size()
        && (hex ? std::isxdigit(static_cast<unsigned char>(text[at])) != 0 : text[at] >= '0' && text[at] <= '9')) {
        ++at;
    }
    return at;
}

struct Entity {
    // The replacement text: the literal with its character references read (references to other
    // entities are read where it is used).
    std::string text;
    // Its text lies outside the page: never fetched.
    bool external = false;
};
using EntityTable = std::unordered_map<std::string, Entity>;

// The doctype of the page's prolog, when it has an internal subset: where its "[" stands, and
// where the doctype ends (past its ">").
struct Subset {
    size_t open = 0;
    size_t close = 0;
    // The declarations and parameter-entity references of the subset, in order.
    std::vector<std::string_view> items;
};

std::optional<Subset> entitiesSubset(std::string_view page)
{
    size_t at = entitiesStartsAt(page, 0, "\xEF\xBB\xBF") ? 3 : 0;
    // The prolog: the XML declaration, comments, processing instructions, white space.
    while (true) {
        at = entitiesSkipSpace(page, at);
        if (entitiesStartsAt(page, at, "<?")) {
            at = entitiesPast(page, at, "<?", "?>");
        } else if (entitiesStartsAt(page, at, "<!--")) {
            at = entitiesPast(page, at, "<!--", "-->");
        } else {
            break;
        }
        if (at == npos) {
            return std::nullopt;
        }
    }
    if (!entitiesStartsAt(page, at, "<!DOCTYPE")) {
        return std::nullopt;
    }
    Subset subset;
    for (at += 9; at < page.size() && page[at] != '['; ++at) {
        const char c = page[at];
        if (c == '"' || c == '\'') {
            at = page.find(c, at + 1);
            if (at == npos) {
                return std::nullopt;
            }
        } else if (c == '>' || c == '<') {
            return std::nullopt;
        }
    }
    if (at >= page.size()) {
        return std::nullopt;
    }
    subset.open = at;
    ++at;
    while (true) {
        at = entitiesSkipSpace(page, at);
        if (at >= page.size()) {
            return std::nullopt;
        }
        size_t end = npos;
        if (page[at] == ']') {
            at = entitiesSkipSpace(page, at + 1);
            if (at >= page.size() || page[at] != '>') {
                return std::nullopt;
            }
            subset.close = at + 1;
            return subset;
        }
        if (entitiesStartsAt(page, at, "<!--")) {
            end = entitiesPast(page, at, "<!--", "-->");
        } else if (entitiesStartsAt(page, at, "<?")) {
            end = entitiesPast(page, at, "<?", "?>");
        } else if (entitiesStartsAt(page, at, "<!")) {
            end = entitiesPastDeclaration(page, at);
            if (end != npos) {
                subset.items.push_back(page.substr(at, end - at));
            }
        } else if (page[at] == '%') {
            const size_t nameEnd = entitiesNameEnd(page, at + 1);
            if (nameEnd > at + 1 && nameEnd < page.size() && page[nameEnd] == ';') {
                end = nameEnd + 1;
                subset.items.push_back(page.substr(at, end - at));
            }
        }
        if (end == npos) {
            return std::nullopt;
        }
        at = end;
    }
}

// Reads an entity declaration ("<!ENTITY name 'text'>") into the table; declarations of parameter
// entities, of the five XML has built in, of a name bound before, and those not well formed bind
// nothing.
void entitiesDeclare(std::string_view declaration, EntityTable& table, TextWork& work)
{
    work.step(declaration.size());
    size_t at = 8;
    if (at >= declaration.size() || !entitiesSpace(declaration[at])) {
        return;
    }
    at = entitiesSkipSpace(declaration, at);
    if (at < declaration.size() && declaration[at] == '%') {
        return;
    }
    const size_t nameEnd = entitiesNameEnd(declaration, at);
    if (nameEnd == at || nameEnd >= declaration.size() || !entitiesSpace(declaration[nameEnd])) {
        return;
    }
    const std::string name(declaration.substr(at, nameEnd - at));
    if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos" || table.count(name)) {
        return;
    }
    at = entitiesSkipSpace(declaration, nameEnd);
    if (at >= declaration.size()) {
        return;
    }
    Entity entity;
    const char quote = declaration[at];
    if (quote == '"' || quote == '\'') {
        const size_t end = declaration.find(quote, at + 1);
        if (end == npos) {
            return;
        }
        const std::string_view literal = declaration.substr(at + 1, end - at - 1);
        // A parameter-entity reference inside a declaration of the internal subset is not well
        // formed.
        if (literal.find('%') != npos) {
            return;
        }
        // Character references are read where the entity is declared, other references (and those
        // HTML reads otherwise) where it is used.
        // A character reference is "&#", digits (hexadecimal after "x") and ";": what follows an "&"
        // is read only as far as such a reference goes, so each character is looked at once.
        size_t from = 0;
        for (size_t amp = literal.find('&'); amp != npos; amp = literal.find('&', amp + 1)) {
            const size_t semicolon = entitiesReferenceEnd(literal, amp);
            work.step(semicolon - amp);
            if (semicolon >= literal.size() || literal[semicolon] != ';') {
                continue;
            }
            const long c = entitiesCharacter(literal.substr(amp + 1, semicolon - amp - 1));
            if (c >= 0) {
                entity.text.append(literal.substr(from, amp - from));
                html_references::appendUtf8(entity.text, c);
                from = semicolon + 1;
            }
        }
        entity.text.append(literal.substr(from));
    } else if (entitiesStartsAt(declaration, at, "SYSTEM") || entitiesStartsAt(declaration, at, "PUBLIC")) {
        entity.external = true;
    } else {
        return;
    }
    table.emplace(name, std::move(entity));
}

// Writes a page, or an entity's replacement text, with the references to declared entities
// expanded, within the bounds of html_declared_entities.
class EntitiesExpander final {
public:
    EntitiesExpander(const EntityTable& table, size_t budget, TextWork& work)
        : _table(table)
        , _left(budget)
        , _work(work)
    {
    }

    // Text that may hold markup: references are expanded in text and in quoted attribute values;
    // comments, CDATA sections and processing instructions stay as written.
    void content(std::string_view text, std::string& out, int depth)
    {
        size_t from = 0;
        size_t at = 0;
        const auto flush = [&](size_t to) { return write(text.substr(from, to - from), out, depth); };
        // The text is gone over once, counted as it is (a name not expanded is read twice).
        size_t gone = 0;
        const auto goneTo = [&](size_t to) {
            if (to > gone) {
                _work.step(to - gone);
                gone = to;
            }
        };
        while (!_over && (at = text.find_first_of("&<", at)) != npos) {
            goneTo(at);
            if (text[at] == '&') {
                const size_t nameEnd = entitiesNameEnd(text, at + 1);
                goneTo(nameEnd);
                if (nameEnd > at + 1 && nameEnd < text.size() && text[nameEnd] == ';'
                    && expands(text.substr(at + 1, nameEnd - at - 1))) {
                    if (!flush(at)) {
                        return;
                    }
                    reference(text.substr(at + 1, nameEnd - at - 1), out, depth, 0);
                    at = from = nameEnd + 1;
                } else {
                    ++at;
                }
                continue;
            }
            size_t past = npos;
            if (entitiesStartsAt(text, at, "<!--")) {
                past = entitiesPast(text, at, "<!--", "-->");
            } else if (entitiesStartsAt(text, at, "<![CDATA[")) {
                past = entitiesPast(text, at, "<![CDATA[", "]]>");
            } else if (entitiesStartsAt(text, at, "<?")) {
                past = entitiesPast(text, at, "<?", "?>");
            } else if (entitiesStartsAt(text, at, "<!")) {
                past = text.find('>', at);
                past = past == npos ? npos : past + 1;
            } else if (at + 1 < text.size() && entitiesNameStart(text[at + 1])) {
                at = tag(text, at, from, out, depth);
                goneTo(at);
                continue;
            } else {
                ++at;
                continue;
            }
            at = past == npos ? text.size() : past;
        }
        goneTo(text.size());
        if (!_over) {
            flush(text.size());
        }
    }

    bool over() const { return _over; }

private:
    bool expands(std::string_view name) const
    {
        if (_exhausted) {
            return false;
        }
        _work.step(name.size());
        return _table.count(std::string(name)) > 0;
    }

    // A start tag at `at`: its quoted attribute values with their references expanded. Where the
    // tag ends (or where what is no part of it starts).
    size_t tag(std::string_view text, size_t at, size_t& from, std::string& out, int depth)
    {
        size_t k = entitiesNameEnd(text, at + 1);
        while (k < text.size() && !_over) {
            k = entitiesSkipSpace(text, k);
            if (k >= text.size()) {
                break;
            }
            const char c = text[k];
            if (c == '>') {
                return k + 1;
            }
            if (c == '<') {
                return k;
            }
            if (!entitiesNameStart(c)) {
                ++k;
                continue;
            }
            k = entitiesSkipSpace(text, entitiesNameEnd(text, k));
            if (k >= text.size() || text[k] != '=') {
                continue;
            }
            k = entitiesSkipSpace(text, k + 1);
            if (k >= text.size()) {
                break;
            }
            const char quote = text[k];
            if (quote != '"' && quote != '\'') {
                while (k < text.size() && !entitiesSpace(text[k]) && text[k] != '>') {
                    ++k;
                }
                continue;
            }
            const size_t end = text.find(quote, k + 1);
            if (end == npos) {
                return text.size();
            }
            const std::string_view value = text.substr(k + 1, end - k - 1);
            if (value.find('&') != npos) {
                if (!write(text.substr(from, k + 1 - from), out, depth)) {
                    return text.size();
                }
                attribute(value, quote, out, depth);
                from = end;
            }
            k = end + 1;
        }
        return k;
    }

    // An attribute's value (or a replacement text used in one) between `quote`s: the references it
    // holds expanded; what a replacement text holds that would end the value or is no text there
    // is written as a reference.
    void attribute(std::string_view value, char quote, std::string& out, int depth)
    {
        _work.step(value.size());
        size_t from = 0;
        for (size_t at = value.find('&'); at != npos && !_over; at = value.find('&', at)) {
            const size_t nameEnd = entitiesNameEnd(value, at + 1);
            if (nameEnd > at + 1 && nameEnd < value.size() && value[nameEnd] == ';'
                && expands(value.substr(at + 1, nameEnd - at - 1))) {
                if (!writeInAttribute(value.substr(from, at - from), quote, out, depth)) {
                    return;
                }
                reference(value.substr(at + 1, nameEnd - at - 1), out, depth, quote);
                at = from = nameEnd + 1;
            } else {
                ++at;
            }
        }
        if (!_over) {
            writeInAttribute(value.substr(from), quote, out, depth);
        }
    }

    // A reference to a declared entity: its replacement text expanded in turn (in an attribute's
    // value when `quote` is one). At the page's own level a reference is expanded whole or, past
    // the bounds, left as written with every later one.
    void reference(std::string_view name, std::string& out, int depth, char quote)
    {
        const Entity& entity = _table.find(std::string(name))->second;
        const bool open = std::find(_open.begin(), _open.end(), name) != _open.end();
        if (depth >= kMaxNesting || open) {
            writeReference(name, out, depth);
            return;
        }
        // A reference costs what its name does (the name is looked up each time), and at least
        // kReferenceCost.
        if (depth > 0 && !charge(std::max(kReferenceCost, name.size() + 2))) {
            return;
        }
        if (entity.external) {
            return;
        }
        std::string expanded;
        std::string& into = depth == 0 ? expanded : out;
        _open.push_back(name);
        if (quote) {
            attribute(entity.text, quote, into, depth + 1);
        } else {
            content(entity.text, into, depth + 1);
        }
        _open.pop_back();
        if (depth > 0) {
            return;
        }
        if (_over) {
            _over = false;
            _exhausted = true;
            writeReference(name, out, 0);
            return;
        }
        out.append(expanded);
    }

    void writeReference(std::string_view name, std::string& out, int depth)
    {
        if (depth == 0 || charge(name.size() + 2)) {
            out.append("&").append(name).append(";");
        }
    }

    // Text written as it stands; from a replacement text (depth above 0) it counts against the
    // bound. False once past it.
    bool write(std::string_view text, std::string& out, int depth)
    {
        _work.step(text.size());
        if (depth > 0 && !charge(text.size())) {
            return false;
        }
        out.append(text);
        return true;
    }

    bool writeInAttribute(std::string_view text, char quote, std::string& out, int depth)
    {
        if (depth == 0) {
            return write(text, out, depth);
        }
        size_t from = 0;
        for (size_t at = text.find_first_of("<\"'", 0); at != npos; at = text.find_first_of("<\"'", at + 1)) {
            if (text[at] != '<' && text[at] != quote) {
                continue;
            }
            if (!write(text.substr(from, at - from), out, depth)
                || !write(text[at] == '<' ? "&lt;"
                        : quote == '"'    ? "&#34;"
                                          : "&#39;",
                    out, depth)) {
                return false;
            }
            from = at + 1;
        }
        return write(text.substr(from), out, depth);
    }

    bool charge(size_t bytes)
    {
        if (bytes > _left) {
            _over = true;
            return false;
        }
        _left -= bytes;
        return true;
    }

    const EntityTable& _table;
    size_t _left;
    TextWork& _work;
    // The bound was passed while a reference of the page was being expanded.
    bool _over = false;
    // References are left as written from here on.
    bool _exhausted = false;
    // The entities being expanded, outermost first.
    std::vector<std::string_view> _open;
};

} // namespace

bool declares(std::string_view page)
{
    return entitiesSubset(page).has_value();
}

std::optional<std::string> expand(std::string_view page, TextWork* work)
{
    TextWork ownWork;
    TextWork& counted = work ? *work : ownWork;
    const std::optional<Subset> subset = entitiesSubset(page);
    if (!subset) {
        return std::nullopt;
    }
    counted.step(subset->close);
    EntityTable table;
    size_t declared = 0;
    for (const std::string_view item : subset->items) {
        // The declarations after a parameter-entity reference (which is not read) are not read.
        if (item.front() == '%') {
            break;
        }
        if (entitiesStartsAt(item, 0, "<!ENTITY")) {
            if (++declared > kMaxDeclarations) {
                break;
            }
            entitiesDeclare(item, table, counted);
        }
    }
    std::string out;
    std::string_view before = page.substr(0, subset->open);
    while (!before.empty() && entitiesSpace(before.back())) {
        before.remove_suffix(1);
    }
    out.reserve(page.size() + 16);
    out.append(before).append(">");
    const std::string_view rest = page.substr(subset->close);
    if (table.empty()) {
        out.append(rest);
        return out;
    }
    EntitiesExpander(table, kGrowthPerByte * page.size() + kGrowthBase, counted).content(rest, out, 0);
    return out;
}

} // namespace kestrine::html_declared_entities
