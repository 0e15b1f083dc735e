#include "core/text/web_charset.h"

#include <QByteArray>

namespace kestrine::text {

namespace {

bool charsetSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Where the ASCII white space from `at` on ends.
qsizetype charsetSkipSpaces(QByteArrayView text, qsizetype at)
{
    while (at < text.size() && charsetSpace(text[at])) {
        ++at;
    }
    return at;
}

char charsetLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool charsetAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Whether `text` holds `word` (lower case) at `at`, in any case.
bool charsetAt(QByteArrayView text, qsizetype at, std::string_view word)
{
    if (at < 0 || text.size() - at < qsizetype(word.size())) {
        return false;
    }
    for (size_t i = 0; i < word.size(); ++i) {
        if (charsetLower(text[at + qsizetype(i)]) != word[i]) {
            return false;
        }
    }
    return true;
}

// The encoding a label names, with the label as written (without the white space around it).
std::optional<WebCharset> charsetNamed(QByteArrayView label)
{
    const std::optional<WebEncoding> encoding = webEncodingForLabel(label);
    if (!encoding) {
        return std::nullopt;
    }
    return WebCharset { *encoding, label.trimmed().toByteArray() };
}

// The HTML standard's prescan over the bytes it may read: `_at` moves on as the standard's position
// does, and running past the end ends the prescan without an encoding.
class MetaPrescan final {
public:
    explicit MetaPrescan(QByteArrayView bytes)
        : _bytes(bytes)
    {
    }

    std::optional<WebCharset> run()
    {
        for (; _at < _bytes.size(); ++_at) {
            if (charsetAt(_bytes, _at, "<!--")) {
                // To the ">" of the first "-->", whose dashes may be the opening's.
                const qsizetype end = QByteArrayView(_bytes).sliced(_at + 2).indexOf("-->");
                if (end < 0) {
                    return std::nullopt;
                }
                _at += 2 + end + 2;
            } else if (charsetAt(_bytes, _at, "<meta") && _at + 5 < _bytes.size()
                && (charsetSpace(_bytes[_at + 5]) || _bytes[_at + 5] == '/')) {
                _at += 5;
                if (const std::optional<std::optional<WebCharset>> meta = readMeta()) {
                    if (*meta) {
                        return *meta;
                    }
                } else {
                    return std::nullopt;
                }
            } else if (_bytes[_at] == '<' && _at + 1 < _bytes.size()
                && (charsetAlpha(_bytes[_at + 1])
                    || (_bytes[_at + 1] == '/' && _at + 2 < _bytes.size() && charsetAlpha(_bytes[_at + 2])))) {
                // Another tag: its attributes are read past (a ">" inside a quoted value ends nothing).
                while (_at < _bytes.size() && !charsetSpace(_bytes[_at]) && _bytes[_at] != '>') {
                    ++_at;
                }
                for (;;) {
                    const std::optional<std::optional<Attribute>> attribute = readAttribute();
                    if (!attribute) {
                        return std::nullopt;
                    }
                    if (!*attribute) {
                        break;
                    }
                }
            } else if (charsetAt(_bytes, _at, "<!") || charsetAt(_bytes, _at, "</") || charsetAt(_bytes, _at, "<?")) {
                const qsizetype end = QByteArrayView(_bytes).sliced(_at).indexOf('>');
                if (end < 0) {
                    return std::nullopt;
                }
                _at += end;
            }
        }
        return std::nullopt;
    }

private:
    struct Attribute {
        QByteArray name;
        QByteArray value;
    };

    // A meta element's attributes, `_at` just past "<meta": the encoding it names, none when it
    // names none; nothing when the bytes end first.
    std::optional<std::optional<WebCharset>> readMeta()
    {
        QList<QByteArray> seen;
        bool gotPragma = false;
        std::optional<bool> needPragma;
        // The encoding a charset or content attribute named; `named` once one was read, whether or
        // not its label names an encoding.
        std::optional<WebCharset> charset;
        bool named = false;
        for (;;) {
            const std::optional<std::optional<Attribute>> read = readAttribute();
            if (!read) {
                return std::nullopt;
            }
            if (!*read) {
                break;
            }
            const Attribute& attribute = **read;
            if (seen.contains(attribute.name)) {
                continue;
            }
            seen.append(attribute.name);
            if (attribute.name == "http-equiv") {
                gotPragma = gotPragma || attribute.value == "content-type";
            } else if (attribute.name == "content") {
                if (!named) {
                    if (std::optional<WebCharset> found = contentCharset(attribute.value)) {
                        charset = found;
                        named = true;
                        needPragma = true;
                    }
                }
            } else if (attribute.name == "charset") {
                charset = charsetNamed(attribute.value);
                named = true;
                needPragma = false;
            }
        }
        if (!needPragma || (*needPragma && !gotPragma) || !charset) {
            return std::optional<WebCharset>();
        }
        switch (charset->encoding) {
        case WebEncoding::Utf16Be:
        case WebEncoding::Utf16Le:
            charset->encoding = WebEncoding::Utf8;
            break;
        case WebEncoding::XUserDefined:
            charset->encoding = WebEncoding::Windows1252;
            break;
        default:
            break;
        }
        return std::optional<WebCharset>(std::move(charset));
    }

    // The standard's "get an attribute": the next attribute of the tag, its name and value in
    // lower case; none at the tag's ">"; nothing when the bytes end first.
    std::optional<std::optional<Attribute>> readAttribute()
    {
        while (_at < _bytes.size() && (charsetSpace(_bytes[_at]) || _bytes[_at] == '/')) {
            ++_at;
        }
        if (_at >= _bytes.size()) {
            return std::nullopt;
        }
        if (_bytes[_at] == '>') {
            return std::optional<Attribute>();
        }
        Attribute attribute;
        // The name, up to "=", white space, "/" or ">" (an "=" starts no name).
        for (;; ++_at) {
            if (_at >= _bytes.size()) {
                return std::nullopt;
            }
            const char c = _bytes[_at];
            if (c == '=' && !attribute.name.isEmpty()) {
                ++_at;
                return readValue(std::move(attribute));
            }
            if (charsetSpace(c)) {
                break;
            }
            if (c == '/' || c == '>') {
                return std::optional<Attribute>(std::move(attribute));
            }
            attribute.name.append(charsetLower(c));
        }
        _at = charsetSkipSpaces(_bytes, _at);
        if (_at >= _bytes.size()) {
            return std::nullopt;
        }
        if (_bytes[_at] != '=') {
            return std::optional<Attribute>(std::move(attribute));
        }
        ++_at;
        return readValue(std::move(attribute));
    }

    // The value after "=".
    std::optional<std::optional<Attribute>> readValue(Attribute attribute)
    {
        _at = charsetSkipSpaces(_bytes, _at);
        if (_at >= _bytes.size()) {
            return std::nullopt;
        }
        const char first = _bytes[_at];
        if (first == '"' || first == '\'') {
            for (++_at; _at < _bytes.size(); ++_at) {
                if (_bytes[_at] == first) {
                    ++_at;
                    return std::optional<Attribute>(std::move(attribute));
                }
                attribute.value.append(charsetLower(_bytes[_at]));
            }
            return std::nullopt;
        }
        if (first == '>') {
            return std::optional<Attribute>(std::move(attribute));
        }
        for (; _at < _bytes.size(); ++_at) {
            const char c = _bytes[_at];
            if (charsetSpace(c) || c == '>') {
                return std::optional<Attribute>(std::move(attribute));
            }
            attribute.value.append(charsetLower(c));
        }
        return std::nullopt;
    }

    // The standard's "extracting a character encoding from a meta element": the label after
    // "charset=" in a content attribute.
    static std::optional<WebCharset> contentCharset(QByteArrayView content)
    {
        for (qsizetype at = 0;;) {
            const qsizetype found = charsetFind(content, at);
            if (found < 0) {
                return std::nullopt;
            }
            at = found + 7;
            at = charsetSkipSpaces(content, at);
            if (at >= content.size() || content[at] != '=') {
                continue;
            }
            ++at;
            at = charsetSkipSpaces(content, at);
            if (at >= content.size()) {
                return std::nullopt;
            }
            const char quote = content[at];
            if (quote == '"' || quote == '\'') {
                const qsizetype end = content.sliced(at + 1).indexOf(quote);
                if (end < 0) {
                    return std::nullopt;
                }
                return charsetNamed(content.sliced(at + 1, end));
            }
            qsizetype end = at;
            while (end < content.size() && !charsetSpace(content[end]) && content[end] != ';') {
                ++end;
            }
            return charsetNamed(content.sliced(at, end - at));
        }
    }

    // Where "charset" stands from `from` on, in any case.
    static qsizetype charsetFind(QByteArrayView text, qsizetype from)
    {
        for (qsizetype at = from; at + 7 <= text.size(); ++at) {
            if (charsetAt(text, at, "charset")) {
                return at;
            }
        }
        return -1;
    }

    QByteArrayView _bytes;
    qsizetype _at = 0;
};

} // namespace

std::optional<WebCharset> metaCharset(QByteArrayView page)
{
    return MetaPrescan(page.first(std::min(page.size(), kMetaPrescanBytes))).run();
}

std::optional<WebCharset> contentTypeCharset(QByteArrayView contentType)
{
    // The parameters after the type, each "name=value", the value quoted or not.
    qsizetype at = contentType.indexOf(';');
    while (at >= 0 && at < contentType.size()) {
        ++at;
        at = charsetSkipSpaces(contentType, at);
        qsizetype nameEnd = at;
        while (nameEnd < contentType.size() && contentType[nameEnd] != '=' && contentType[nameEnd] != ';') {
            ++nameEnd;
        }
        const bool charset = nameEnd - at == 7 && charsetAt(contentType, at, "charset");
        if (nameEnd >= contentType.size() || contentType[nameEnd] == ';') {
            at = nameEnd;
            continue;
        }
        qsizetype valueAt = nameEnd + 1;
        QByteArray value;
        if (valueAt < contentType.size() && contentType[valueAt] == '"') {
            // A quoted string: a backslash takes the byte after it as it is.
            for (++valueAt; valueAt < contentType.size() && contentType[valueAt] != '"'; ++valueAt) {
                if (contentType[valueAt] == '\\' && valueAt + 1 < contentType.size()) {
                    ++valueAt;
                }
                value.append(contentType[valueAt]);
            }
            at = contentType.sliced(std::min(valueAt, contentType.size())).indexOf(';');
            at = at < 0 ? -1 : valueAt + at;
        } else {
            const qsizetype end = contentType.sliced(valueAt).indexOf(';');
            value = contentType.sliced(valueAt, end < 0 ? contentType.size() - valueAt : end).toByteArray();
            at = end < 0 ? -1 : valueAt + end;
        }
        if (charset) {
            return charsetNamed(value);
        }
    }
    return std::nullopt;
}

std::optional<WebByteOrderMark> byteOrderMark(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        return WebByteOrderMark { WebEncoding::Utf8, 3 };
    }
    if (bytes.startsWith("\xFE\xFF")) {
        return WebByteOrderMark { WebEncoding::Utf16Be, 2 };
    }
    if (bytes.startsWith("\xFF\xFE")) {
        return WebByteOrderMark { WebEncoding::Utf16Le, 2 };
    }
    return std::nullopt;
}

} // namespace kestrine::text
