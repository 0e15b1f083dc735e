// An EPUB page's bytes read as the import reads them (EpubEncodings::decodePage): the first byte of the
// input chooses a label for the page's XML declaration (or none), or for a meta standing past the
// first 1024 bytes (after a style), the rest are the page. Whatever the
// bytes, the page is text the parser can take: valid UTF-8, the page's own bytes when they are UTF-8
// with nothing to replace, the text the package's own reading gives, nothing replaced unless the
// bytes held something that is no text in the encoding (then the strict reading of the package's
// own texts refuses it), one character per byte in the single-byte encodings decoded here, and,
// undeclared (no meta naming another encoding either), the characters a UTF-8 decoder keeps; and the
// web's guess for the bytes (guessWebEncoding) is an encoding it can read them in, UTF-8 for bytes that
// are. The same bytes as the body of a web answer of each kind (a page, XHTML, plain text, none, another
// type), read as the web import reads them (decodeWebPage): never a text holding a control a browser
// shows as nothing; and, in ASCII that names no encoding, a page or XHTML refused only for a file's
// signature or for being mostly controls (sixteen aside), never for a few controls, plain text also for a
// control in its first 1445 bytes, and otherwise the very bytes without their controls. The target
// stops at the first page that breaks one, printing the label and the bytes.
#include "core/errors/app_failure.h"
#include "core/text/encoding.h"
#include "core/text/web_charset.h"
#include "core/text/web_encoding_guess.h"
#include "core/text/web_encodings.h"
#include "features/books/data/epub_encodings.h"
#include "features/books/data/web_page_fetcher.h"
#include "features/books/data/web_page_sniffer.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <algorithm>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>

using namespace kestrine;

namespace {

// Labels of every kind: the single-byte ones decoded here, Qt's converters, the Unicode ones that
// ASCII bytes contradict, the replacement encoding, and names of nothing.
const char* const kLabels[] = { nullptr, "utf-8", "ISO-8859-1", "us-ascii", "windows-1252", "iso-8859-16",
    "x-user-defined", "gb2312", "gb18030", "big5", "shift_jis", "euc-jp", "iso-2022-jp", "euc-kr", "koi8-u",
    "windows-1255", "iso-8859-8-i", "macintosh", "utf-16", "utf-16be", "iso-2022-kr", "x-unheard-of", " Latin1 " };

[[noreturn]] void fail(const char* what, const char* label, const QByteArray& page)
{
    std::fprintf(stderr, "%s\nlabel: %s\npage (hex): %s\n", what, label ? label : "(none)", page.toHex().constData());
    std::abort();
}

// The text without its replacement characters.
QString withoutReplacements(QString text)
{
    return text.remove(QChar::ReplacementCharacter);
}

bool isInvisibleControl(char16_t c)
{
    return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}

void expectWebAnswers(const QByteArray& body)
{
    static const char* const types[]
        = { "text/html", "application/xhtml+xml", "text/plain", nullptr, "image/x-nothing" };
    for (const char* type : types) {
        const std::optional<QByteArray> contentType = type ? std::optional(QByteArray(type)) : std::nullopt;
        try {
            const WebPageText page = decodeWebPage(body, contentType);
            if (std::any_of(
                    page.text.begin(), page.text.end(), [](QChar c) { return isInvisibleControl(c.unicode()); })) {
                fail("a web answer's text holds a control a browser shows as nothing", type, body);
            }
        } catch (const AppException&) {
        }
    }
    // The same bytes as ASCII, where nothing names an encoding: a page is its bytes.
    QByteArray ascii = body;
    for (char& c : ascii) {
        c = char(c & 0x7F);
    }
    const QByteArray lower = ascii.toLower();
    if (ascii.contains('\0') || lower.contains("charset") || lower.contains("encoding")) {
        return;
    }
    qsizetype shown = 0;
    qsizetype controls = 0;
    QString expected;
    for (const char c : ascii) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\f') {
            ++shown;
        }
        if (isInvisibleControl(char16_t(c))) {
            ++controls;
        } else {
            expected.append(QChar(c));
        }
    }
    for (const char* type : { "text/html", "application/xhtml+xml", "text/plain" }) {
        const bool plain = QByteArrayView(type) == "text/plain";
        const bool refusable = web_sniff::hasFileSignature(ascii) || (controls - 16) * 16 > shown
            || (plain && web_sniff::hasBinaryData(ascii));
        try {
            const WebPageText page = decodeWebPage(ascii, QByteArray(type));
            if (refusable) {
                fail("bytes that are no text were read", type, ascii);
            }
            if (page.text != expected || page.plain != plain) {
                fail("ASCII was read otherwise than as its bytes without their controls", type, ascii);
            }
        } catch (const AppException&) {
            if (!refusable) {
                fail("ASCII text was refused", type, ascii);
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    expectWebAnswers(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    const char* label = kLabels[data[0] % std::size(kLabels)];
    // At times the label stands in a meta the prescan does not reach: the page is read in it all the same.
    const bool lateMeta = label && data[0] / std::size(kLabels) % 2 == 1;
    QByteArray body(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (lateMeta) {
        body = "<style>" + QByteArray(1100, ' ') + "</style><meta charset=\"" + label + "\"/>" + body;
    }
    const QByteArray declaration
        = label && !lateMeta ? QByteArray("<?xml version=\"1.0\" encoding=\"") + label + "\"?>" : QByteArray();
    const QByteArray page = declaration + body;

    const std::optional<EpubPageText> read = EpubEncodings::decodePage(page);
    const bool bodyOnly = !label && !body.startsWith("<?xml");
    // A page whose declaration names no encoding is read in the one a meta element of it names, in the
    // prescan or further on.
    const std::optional<text::WebEncoding> declared
        = label && !lateMeta ? text::webEncodingForLabel(label) : std::nullopt;
    std::optional<text::WebCharset> meta = text::metaCharset(page);
    if (!meta) {
        meta = text::laterMetaCharset(page);
    }
    if (!read) {
        // Only a label of the replacement encoding leaves nothing (or a page that names one itself).
        const bool replacement = declared ? *declared == text::WebEncoding::Replacement
                                          : meta && meta->encoding == text::WebEncoding::Replacement;
        if (!replacement && ((label && !lateMeta) || bodyOnly)) {
            fail("a page that can be read gave nothing", label, page);
        }
        return 0;
    }
    const std::optional<QString> text = text::decodeUtf8Strict(read->utf8);
    if (!text || !text->isValidUtf16()) {
        fail("the parser's bytes are not UTF-8", label, page);
    }
    bool replacedToo = false;
    if (EpubEncodings::decodeDeclared(page, nullptr, &replacedToo) != *text || replacedToo != read->replaced) {
        fail("the parser's bytes are not the text the package's reading gives", label, page);
    }
    bool asTheyAre = false;
    EpubEncodings::decodeDeclared(page, &asTheyAre, &replacedToo);
    if (asTheyAre && read->utf8 != page) {
        fail("a page in UTF-8 with nothing to replace is not parsed as its own bytes", label, page);
    }
    const std::optional<QString> strict = EpubEncodings::decodeDeclared(page);
    if (read->replaced == strict.has_value() || (strict && *strict != *text)) {
        fail("the strict reading disagrees with what was replaced", label, page);
    }
    const QByteArray name(label && !lateMeta ? label : "");
    const bool singleByte = name == "ISO-8859-1" || name == "us-ascii" || name == "windows-1252"
        || name == "iso-8859-16" || name == "x-user-defined" || name == " Latin1 ";
    if (singleByte && (read->replaced || text->size() != page.size())) {
        fail("a single-byte page is not one character per byte", label, page);
    }
    // Undeclared and without a byte order mark or zero bytes of UTF-16, the page is UTF-8: what a
    // decoder of its own keeps, it keeps too, in order.
    const bool plainUtf8 = bodyOnly && !body.startsWith("\xEF\xBB\xBF") && !body.startsWith("\xFF\xFE")
        && !body.startsWith("\xFE\xFF") && !body.contains('\0') && (!meta || meta->encoding == text::WebEncoding::Utf8);
    if (plainUtf8) {
        QStringDecoder own(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        if (withoutReplacements(own.decode(body)) != withoutReplacements(*text)) {
            fail("the characters kept differ from a UTF-8 decoder's", label, page);
        }
    }
    // The web's guess for a page that names nothing is an encoding it can read the page in; UTF-8
    // for bytes that are; UTF-16 only where the bytes read as it with nothing replaced.
    const text::WebEncoding guessed = text::guessWebEncoding(body);
    bool guessReplaced = false;
    if (guessed == text::WebEncoding::Replacement || !text::decodeWeb(guessed, body, &guessReplaced)) {
        fail("the guess is an encoding nothing can be read in", label, page);
    }
    if (text::isUtf8(body) && guessed != text::WebEncoding::Utf8 && guessed != text::WebEncoding::Utf16Le
        && guessed != text::WebEncoding::Utf16Be) {
        fail("a page in UTF-8 is guessed otherwise", label, page);
    }
    const bool utf16 = guessed == text::WebEncoding::Utf16Le || guessed == text::WebEncoding::Utf16Be;
    if (utf16 && text::decodeWeb(guessed, body.first(body.size() / 2 * 2), &guessReplaced) && guessReplaced) {
        fail("a page guessed as UTF-16 does not read as it", label, page);
    }
    return 0;
}
