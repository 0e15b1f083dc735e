#include "features/books/data/web_page_sniffer.h"

#include <QByteArrayList>
#include <QChar>
#include <QStringView>

#include <algorithm>
#include <array>

namespace kestrine::web_sniff {

namespace {

// A signature: the bytes at the start where the mask has 0xFF, any byte where it has 0x00 (an empty
// mask: every byte counts).
struct Signature {
    QByteArrayView pattern;
    QByteArrayView mask = {};
};

bool matches(QByteArrayView bytes, const Signature& signature)
{
    if (bytes.size() < signature.pattern.size()) {
        return false;
    }
    for (qsizetype i = 0; i < signature.pattern.size(); ++i) {
        const char mask = signature.mask.isEmpty() ? char(0xFF) : signature.mask.at(i);
        if ((bytes.at(i) & mask) != (signature.pattern.at(i) & mask)) {
            return false;
        }
    }
    return true;
}

// The standard's tables of pictures, sounds and films, fonts and archives, and the documents its
// rules for a resource of unknown type know, with the forms it leaves to algorithms (MP4, WebM)
// taken as a whole: any ISO box "ftyp" (AVIF, HEIC and QuickTime among them), any EBML header
// (Matroska too). Signatures that are text at the start (BMP's "BM", MP3's "ID3", OpenType's
// "OTTO") count with the bytes no text holds that always follow them.
const std::array kSignatures {
    // Pictures.
    Signature { QByteArrayView("\x89PNG\r\n\x1A\n") },
    Signature { QByteArrayView("\xFF\xD8\xFF") },
    Signature { QByteArrayView("GIF87a") },
    Signature { QByteArrayView("GIF89a") },
    Signature { QByteArrayView("RIFF\0\0\0\0WEBPVP", 14),
        QByteArrayView("\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF\xFF\xFF", 14) },
    Signature { QByteArrayView("\0\0\x01\0", 4) },
    Signature { QByteArrayView("\0\0\x02\0", 4) },
    // "BM", the file's size (little-endian, four bytes) and two reserved bytes of nothing.
    Signature { QByteArrayView("BM\0\0\0\0\0\0\0\0", 10), QByteArrayView("\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF", 10) },
    // Sounds and films.
    Signature { QByteArrayView("OggS\0", 5) },
    Signature { QByteArrayView("MThd\0\0\0\x06", 8) },
    Signature {
        QByteArrayView("RIFF\0\0\0\0AVI ", 12), QByteArrayView("\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF", 12) },
    Signature {
        QByteArrayView("RIFF\0\0\0\0WAVE", 12), QByteArrayView("\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF", 12) },
    Signature {
        QByteArrayView("FORM\0\0\0\0AIFF", 12), QByteArrayView("\xFF\xFF\xFF\xFF\0\0\0\0\xFF\xFF\xFF\xFF", 12) },
    // "ID3", its version (2 to 4) and revision: bytes below the space.
    Signature { QByteArrayView("ID3\0\0", 5), QByteArrayView("\xFF\xFF\xFF\xF8\xE0", 5) },
    Signature { QByteArrayView("\x1A\x45\xDF\xA3") },
    // Fonts.
    Signature { QByteArrayView("\0\x01\0\0", 4) },
    Signature { QByteArrayView("OTTO\0", 5) },
    Signature { QByteArrayView("ttcf\0", 5) },
    Signature { QByteArrayView("wOFF") },
    Signature { QByteArrayView("wOF2") },
    // Archives.
    Signature { QByteArrayView("\x1F\x8B\x08") },
    Signature { QByteArrayView("PK\x03\x04") },
    Signature { QByteArrayView("Rar \x1A\x07\0", 7) },
    Signature { QByteArrayView("Rar!\x1A\x07") },
    Signature { QByteArrayView("7z\xBC\xAF\x27\x1C") },
    // Documents.
    Signature { QByteArrayView("%PDF-") },
    Signature { QByteArrayView("%!PS-Adobe-") },
};

// An MPEG audio frame's header at `at`, as the standard's "match an mp3 header" reads it: Layer III.
bool mp3HeaderAt(QByteArrayView bytes, qsizetype at)
{
    if (bytes.size() < at + 4) {
        return false;
    }
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes.at(at + i)); };
    if (byte(0) != 0xFF || (byte(1) & 0xE0) != 0xE0) {
        return false;
    }
    const int layer = (byte(1) & 0x06) >> 1;
    const int bitRate = (byte(2) & 0xF0) >> 4;
    const int sampleRate = (byte(2) & 0x0C) >> 2;
    return layer != 0 && bitRate != 15 && sampleRate != 3 && 4 - layer == 3;
}

// An MP3 without its ID3 tag: a frame header, and another where the first frame ends.
bool isMp3WithoutTag(QByteArrayView bytes)
{
    if (!mp3HeaderAt(bytes, 0)) {
        return false;
    }
    static constexpr std::array<int, 15> mpeg1Rates { 0, 32000, 40000, 48000, 56000, 64000, 80000, 96000, 112000,
        128000, 160000, 192000, 224000, 256000, 320000 };
    static constexpr std::array<int, 15> mpeg25Rates { 0, 8000, 16000, 24000, 32000, 40000, 48000, 56000, 64000, 80000,
        96000, 112000, 128000, 144000, 160000 };
    static constexpr std::array<int, 3> sampleRates { 44100, 48000, 32000 };
    const auto header = [&](int i) { return static_cast<unsigned char>(bytes.at(i)); };
    const int version = (header(1) & 0x18) >> 3;
    const int rateIndex = (header(2) & 0xF0) >> 4;
    const int bitRate = (version & 0x01) ? mpeg1Rates[rateIndex] : mpeg25Rates[rateIndex];
    const int sampleRate = sampleRates[(header(2) & 0x0C) >> 2];
    const bool padded = (header(2) & 0x02) != 0;
    const qsizetype frame = qsizetype(bitRate) * (version == 1 ? 72 : 144) / sampleRate + (padded ? 1 : 0);
    return frame >= 4 && frame <= bytes.size() && mp3HeaderAt(bytes, frame);
}

// How many characters that are no text a page may hold whatever its size.
constexpr qsizetype kStrayNoText = 16;

bool isBinaryDataUnit(char16_t unit)
{
    return unit <= 0x08 || unit == 0x0B || (unit >= 0x0E && unit <= 0x1A) || (unit >= 0x1C && unit <= 0x1F);
}

// The first characters of the bytes as ASCII can read them, for the markup patterns: UTF-16 code
// units past ASCII, and bytes past it, as a character no pattern holds.
QString asciiStart(QByteArrayView bytes, std::optional<bool> utf16BigEndian, qsizetype characters)
{
    QString start;
    if (utf16BigEndian) {
        for (qsizetype i = 0; i + 1 < bytes.size() && start.size() < characters; i += 2) {
            const auto high = static_cast<unsigned char>(bytes.at(*utf16BigEndian ? i : i + 1));
            const auto low = static_cast<unsigned char>(bytes.at(*utf16BigEndian ? i + 1 : i));
            start.append(high == 0 && low < 0x80 ? QChar(low) : QChar(0xFFFD));
        }
        return start;
    }
    for (qsizetype i = 0; i < bytes.size() && start.size() < characters; ++i) {
        const auto byte = static_cast<unsigned char>(bytes.at(i));
        start.append(byte < 0x80 ? QChar(byte) : QChar(0xFFFD));
    }
    return start;
}

bool isNoCharacter(char32_t c)
{
    // Most of a page is ASCII, which needs no look-up.
    if (c >= 0x20 && c < 0x7F) {
        return false;
    }
    if (c < 0x20) {
        return c != u'\t' && c != u'\n' && c != u'\r' && c != u'\f';
    }
    // A C1 control is what a page converted from windows-1252 the wrong way holds for its quotes:
    // text gone astray, not the noise of a file.
    if (c >= 0x7F && c <= 0x9F) {
        return c == 0x7F;
    }
    if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE) {
        return true;
    }
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_PrivateUse || category == QChar::Other_NotAssigned
        || category == QChar::Other_Surrogate;
}

} // namespace

AnswerType answerType(const std::optional<QByteArray>& contentType)
{
    if (!contentType) {
        return AnswerType::None;
    }
    const QByteArray essence = contentType->split(';').first().trimmed().toLower();
    const qsizetype slash = essence.indexOf('/');
    if (slash <= 0 || slash == essence.size() - 1 || essence.indexOf('/', slash + 1) >= 0) {
        return AnswerType::None;
    }
    if (essence == "text/html") {
        return AnswerType::Html;
    }
    if (essence.endsWith("+xml") || essence == "application/xml" || essence == "text/xml") {
        return AnswerType::Xml;
    }
    if (essence == "text/plain") {
        return AnswerType::Plain;
    }
    return AnswerType::Other;
}

bool hasFileSignature(QByteArrayView bytes)
{
    for (const Signature& signature : kSignatures) {
        if (matches(bytes, signature)) {
            return true;
        }
    }
    // An ISO box of type "ftyp" first: its size (big-endian, a multiple of 4 from 8 on) and the type.
    if (bytes.size() >= 12 && bytes.sliced(4, 4) == "ftyp") {
        const auto size = (quint32(quint8(bytes.at(0))) << 24) | (quint32(quint8(bytes.at(1))) << 16)
            | (quint32(quint8(bytes.at(2))) << 8) | quint32(quint8(bytes.at(3)));
        if (size >= 8 && size % 4 == 0) {
            return true;
        }
    }
    return isMp3WithoutTag(bytes);
}

bool hasBinaryData(QByteArrayView bytes, std::optional<bool> utf16BigEndian)
{
    const QByteArrayView header = bytes.first(std::min(bytes.size(), kResourceHeaderBytes));
    if (!utf16BigEndian) {
        for (const char c : header) {
            if (isBinaryDataUnit(static_cast<unsigned char>(c))) {
                return true;
            }
        }
        return false;
    }
    bool highBefore = false;
    for (qsizetype i = 0; i + 1 < header.size(); i += 2) {
        const auto first = static_cast<unsigned char>(header.at(i));
        const auto second = static_cast<unsigned char>(header.at(i + 1));
        const char16_t unit = *utf16BigEndian ? char16_t((first << 8) | second) : char16_t((second << 8) | first);
        const bool high = QChar::isHighSurrogate(unit);
        const bool low = QChar::isLowSurrogate(unit);
        if (isBinaryDataUnit(unit) || (low && !highBefore) || (highBefore && !low)) {
            return true;
        }
        highBefore = high;
    }
    // A high surrogate at the very end of the header may have its other half just past it.
    return false;
}

Markup markupPattern(QByteArrayView bytes, std::optional<bool> utf16BigEndian)
{
    static const char* const kHtml[] = { "<!DOCTYPE HTML", "<HTML", "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV",
        "<FONT", "<TABLE", "<A", "<STYLE", "<TITLE", "<B", "<BODY", "<BR", "<P", "<!--" };
    // White space of the standard's patterns, then room for the longest pattern and its end.
    const QString start = asciiStart(bytes, utf16BigEndian, 512);
    qsizetype at = 0;
    while (at < start.size()
        && (start.at(at) == u'\t' || start.at(at) == u'\n' || start.at(at) == u'\f' || start.at(at) == u'\r'
            || start.at(at) == u' ')) {
        ++at;
    }
    const QStringView rest = QStringView(start).sliced(at);
    for (const char* pattern : kHtml) {
        const QString name = QString::fromLatin1(pattern);
        if (rest.size() > name.size() && rest.startsWith(name, Qt::CaseInsensitive)
            && (rest.at(name.size()) == u' ' || rest.at(name.size()) == u'>')) {
            return Markup::Html;
        }
    }
    return rest.startsWith(u"<?xml") ? Markup::Xml : Markup::None;
}

bool isMostlyNoText(const QString& text)
{
    qsizetype shown = 0;
    qsizetype unread = 0;
    qsizetype none = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f') {
            continue;
        }
        ++shown;
        if (c == 0xFFFD || c < 0x20 || c == 0x7F) {
            ++unread;
        }
        if (isNoCharacter(c)) {
            ++none;
        }
    }
    // A few stray ones (a control in a title) say nothing of a short page.
    return (unread - kStrayNoText) * 4 > shown || (none - kStrayNoText) * 16 > shown;
}

void removeInvisibleControls(QString& text)
{
    const auto invisible = [](QChar c) {
        const char16_t u = c.unicode();
        return u <= 0x08 || u == 0x0B || (u >= 0x0E && u <= 0x1F) || u == 0x7F;
    };
    if (std::any_of(text.cbegin(), text.cend(), invisible)) {
        text.removeIf(invisible);
    }
}

} // namespace kestrine::web_sniff
