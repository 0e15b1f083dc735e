#include "core/text/web_charset.h"

#include <QByteArray>
#include <QScopeGuard>

#include <string_view>
#include <utility>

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

// What a label names when it is read from ASCII bytes: a UTF-16 label there contradicts them (the
// bytes are the UTF-8 they look like), and x-user-defined is windows-1252, as the HTML standard reads
// a meta's.
WebCharset charsetAsAscii(WebCharset charset)
{
    switch (charset.encoding) {
    case WebEncoding::Utf16Be:
    case WebEncoding::Utf16Le:
        charset.encoding = WebEncoding::Utf8;
        break;
    case WebEncoding::XUserDefined:
        charset.encoding = WebEncoding::Windows1252;
        break;
    default:
        break;
    }
    return charset;
}

// A page whose first character is ASCII markup or white space, written as UTF-16 without a byte order
// mark: one zero byte in its first two (no text in an ASCII-based encoding holds one).
std::optional<WebEncoding> charsetUtf16ByZeroByte(QByteArrayView bytes)
{
    if (bytes.size() < 2) {
        return std::nullopt;
    }
    const auto byte = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    if (byte(0) != 0 && byte(0) < 0x80 && byte(1) == 0) {
        return WebEncoding::Utf16Le;
    }
    if (byte(0) == 0 && byte(1) != 0 && byte(1) < 0x80) {
        return WebEncoding::Utf16Be;
    }
    return std::nullopt;
}

// The elements whose content the HTML parser reads as text, not as tags: a meta written there names
// nothing. `plaintext` holds the rest of the page.
bool charsetRawText(QByteArrayView name)
{
    for (const std::string_view raw :
        { "script", "style", "title", "textarea", "xmp", "iframe", "noembed", "noframes", "noscript", "plaintext" }) {
        if (name.size() == qsizetype(raw.size()) && charsetAt(name, 0, raw)) {
            return true;
        }
    }
    return false;
}

// The HTML standard's prescan over the bytes it may read: `_at` moves on as the standard's position
// does, and running past the end ends the prescan without an encoding. As the parser (`parser`), it
// also passes over the text of the elements the parser reads as text: the meta it finds first is
// the one the parser meets first. Each byte is read a bounded number of times: the scan is linear
// in the page.
class MetaPrescan final {
public:
    MetaPrescan(QByteArrayView bytes, bool parser)
        : _bytes(bytes)
        , _parser(parser)
    {
    }

    std::optional<WebCharset> run()
    {
        for (; _at < _bytes.size(); ++_at) {
            // Only a "<" starts anything: the text between tags is passed at once.
            if (_bytes[_at] != '<') {
                const qsizetype next = _bytes.sliced(_at).indexOf('<');
                if (next < 0) {
                    return std::nullopt;
                }
                _at += next;
            }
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
                const bool start = _bytes[_at + 1] != '/';
                const qsizetype nameAt = _at + (start ? 1 : 2);
                while (_at < _bytes.size() && !charsetSpace(_bytes[_at]) && _bytes[_at] != '>') {
                    ++_at;
                }
                const QByteArrayView name = _bytes.sliced(nameAt, _at - nameAt);
                for (;;) {
                    const std::optional<std::optional<Attribute>> attribute = readAttribute();
                    if (!attribute) {
                        return std::nullopt;
                    }
                    if (!*attribute) {
                        break;
                    }
                }
                // A start tag closed in itself ("<script/>", as XHTML writes an empty one) holds nothing.
                const bool selfClosed = _at > 0 && _bytes[_at - 1] == '/';
                if (_parser && start && !selfClosed && charsetRawText(name) && !skipRawText(name)) {
                    return std::nullopt;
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
        // Only the first of each name counts; only these three names are read.
        bool seenHttpEquiv = false;
        bool seenContent = false;
        bool seenCharset = false;
        bool gotPragma = false;
        std::optional<bool> needPragma;
        // The encoding a charset or content attribute named. A charset whose label names no encoding
        // hides no content attribute's after it.
        std::optional<WebCharset> charset;
        // Only a meta's attributes are kept; another tag's are read past.
        _keep = true;
        const auto stopKeeping = qScopeGuard([this] { _keep = false; });
        for (;;) {
            const std::optional<std::optional<Attribute>> read = readAttribute();
            if (!read) {
                return std::nullopt;
            }
            if (!*read) {
                break;
            }
            const Attribute& attribute = **read;
            if (attribute.name == "http-equiv" && !std::exchange(seenHttpEquiv, true)) {
                gotPragma = attribute.value == "content-type";
            } else if (attribute.name == "content" && !std::exchange(seenContent, true)) {
                if (!charset) {
                    if (std::optional<WebCharset> found = contentCharset(attribute.value)) {
                        charset = found;
                        needPragma = true;
                    }
                }
            } else if (attribute.name == "charset" && !std::exchange(seenCharset, true)) {
                if (std::optional<WebCharset> found = charsetNamed(attribute.value)) {
                    charset = found;
                }
                needPragma = false;
            }
        }
        if (!needPragma || (*needPragma && !gotPragma) || !charset) {
            return std::optional<WebCharset>();
        }
        return std::optional<WebCharset>(charsetAsAscii(*std::move(charset)));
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
        const qsizetype nameAt = _at;
        for (;; ++_at) {
            if (_at >= _bytes.size()) {
                return std::nullopt;
            }
            const char c = _bytes[_at];
            if (c == '=' && _at > nameAt) {
                ++_at;
                return readValue(std::move(attribute));
            }
            if (charsetSpace(c)) {
                break;
            }
            if (c == '/' || c == '>') {
                return std::optional<Attribute>(std::move(attribute));
            }
            if (_keep) {
                attribute.name.append(charsetLower(c));
            }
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
                if (_keep) {
                    attribute.value.append(charsetLower(_bytes[_at]));
                }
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
            if (_keep) {
                attribute.value.append(charsetLower(c));
            }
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

    // Past the text of a raw text element to its end tag ("</" and its name), `_at` on the tag's "<";
    // false when the page ends first (plaintext never ends).
    bool skipRawText(QByteArrayView name)
    {
        if (name.size() == 9 && charsetAt(name, 0, "plaintext")) {
            return false;
        }
        for (++_at; _at + 1 + name.size() < _bytes.size(); ++_at) {
            if (_bytes[_at] == '<' && _bytes[_at + 1] == '/') {
                bool same = true;
                for (qsizetype i = 0; i < name.size() && same; ++i) {
                    same = charsetLower(_bytes[_at + 2 + i]) == charsetLower(name[i]);
                }
                if (same) {
                    // Read on from the "<": the end tag is passed as any other.
                    --_at;
                    return true;
                }
            }
        }
        return false;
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
    bool _parser = false;
    bool _keep = false;
    qsizetype _at = 0;
};

} // namespace

std::optional<WebCharset> metaCharset(QByteArrayView page)
{
    return MetaPrescan(page.first(std::min(page.size(), kMetaPrescanBytes)), false).run();
}

std::optional<WebCharset> laterMetaCharset(QByteArrayView page)
{
    return MetaPrescan(page, true).run();
}

std::optional<WebCharset> xmlDeclarationCharset(QByteArrayView page)
{
    // The HTML standard's "get an XML encoding": within "<?xml" and the first ">", the first
    // "encoding" (in any case), "=" and a quoted label, bytes up to a space around either.
    if (!page.startsWith("<?xml")) {
        return std::nullopt;
    }
    const qsizetype end = page.indexOf('>');
    if (end < 0) {
        return std::nullopt;
    }
    const QByteArrayView declaration = page.first(end);
    qsizetype at = -1;
    for (qsizetype i = 5; i + 8 <= declaration.size(); ++i) {
        if (charsetAt(declaration, i, "encoding")) {
            at = i + 8;
            break;
        }
    }
    if (at < 0) {
        return std::nullopt;
    }
    const auto skipBlanks = [&declaration](qsizetype from) {
        while (from < declaration.size() && static_cast<unsigned char>(declaration[from]) <= 0x20) {
            ++from;
        }
        return from;
    };
    at = skipBlanks(at);
    if (at >= declaration.size() || declaration[at] != '=') {
        return std::nullopt;
    }
    at = skipBlanks(at + 1);
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\'')) {
        return std::nullopt;
    }
    const qsizetype close = declaration.sliced(at + 1).indexOf(declaration[at]);
    if (close < 0) {
        return std::nullopt;
    }
    std::optional<WebCharset> named = charsetNamed(declaration.sliced(at + 1, close));
    // A UTF-16 label contradicts the ASCII bytes it is written in; x-user-defined is what it names.
    if (named && (named->encoding == WebEncoding::Utf16Be || named->encoding == WebEncoding::Utf16Le)) {
        named->encoding = WebEncoding::Utf8;
    }
    return named;
}

PageEncoding sniffPageEncoding(QByteArrayView page, PageMarkup markup, const std::optional<WebCharset>& answer,
    const std::function<WebEncoding(QByteArrayView)>& unnamed)
{
    using Source = PageEncoding::Source;
    if (const std::optional<WebByteOrderMark> mark = byteOrderMark(page)) {
        return { mark->encoding, {}, mark->length, Source::ByteOrderMark };
    }
    if (answer) {
        return { answer->encoding, answer->label, 0, Source::Answer };
    }
    const auto named = [](WebCharset charset, Source source) {
        return PageEncoding { charset.encoding, std::move(charset.label), 0, source };
    };
    if (markup == PageMarkup::Xhtml) {
        if (const std::optional<WebEncoding> utf16 = charsetUtf16ByZeroByte(page)) {
            return { *utf16, {}, 0, Source::Utf16Bytes };
        }
        if (std::optional<WebCharset> declared = xmlDeclarationCharset(page)) {
            return named(*std::move(declared), Source::XmlDeclaration);
        }
    }
    if (std::optional<WebCharset> meta = metaCharset(page)) {
        return named(*std::move(meta), Source::Meta);
    }
    // What the page says further on: the parser, reading in an encoding nothing certain named, meets
    // a meta and reads the page again in the encoding it names.
    if (std::optional<WebCharset> later = laterMetaCharset(page)) {
        return named(*std::move(later), Source::LaterMeta);
    }
    if (markup == PageMarkup::Html) {
        if (std::optional<WebCharset> declared = xmlDeclarationCharset(page)) {
            return named(*std::move(declared), Source::XmlDeclaration);
        }
    }
    return { unnamed(page), {}, 0, Source::Unnamed };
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
