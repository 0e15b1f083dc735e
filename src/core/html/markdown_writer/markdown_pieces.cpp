#include "core/html/markdown_writer/markdown_pieces.h"

#include "core/html/markdown_writer/markdown_characters.h"
#include "core/text/text_util.h"

#include <QStringList>

#include <algorithm>
#include <array>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kestrine::markdown_writer::pieces {

namespace {

// The most digits an ordered list marker may have.
constexpr qsizetype kPiecesListDigits = 9;
// The longest entity name.
constexpr qsizetype kPiecesEntityLength = 32;
// The longest run of backticks that md4c reads as a code span's fence.
constexpr qsizetype kPiecesLongestCodeFence = 32;

bool piecesAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

bool piecesDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// "&" followed by what markdown reads as a character reference: "&name;", "&#123;", "&#x1F;".
bool piecesStartsEntity(QStringView text, qsizetype at)
{
    qsizetype i = at + 1;
    const auto digits = [&](bool hex) {
        const qsizetype from = i;
        while (i < text.size() && i - from < kPiecesEntityLength
            && (piecesDigit(text.at(i))
                || (hex
                    && ((text.at(i) >= u'a' && text.at(i) <= u'f') || (text.at(i) >= u'A' && text.at(i) <= u'F'))))) {
            ++i;
        }
        return i > from;
    };
    if (i < text.size() && text.at(i) == u'#') {
        ++i;
        const bool hex = i < text.size() && (text.at(i) == u'x' || text.at(i) == u'X');
        if (hex) {
            ++i;
        }
        if (!digits(hex)) {
            return false;
        }
    } else {
        const qsizetype from = i;
        while (i < text.size() && i - from < kPiecesEntityLength && piecesAsciiAlnum(text.at(i))) {
            ++i;
        }
        if (i == from || piecesDigit(text.at(from))) {
            return false;
        }
    }
    return i < text.size() && text.at(i) == u';';
}

// The address as a link destination that markdown reads whole; in angle brackets always with
// `bracketed`.
QString piecesDestination(const QString& address, bool bracketed)
{
    int open = 0;
    bool bare = !address.isEmpty() && !bracketed;
    for (qsizetype i = 0; bare && i < address.size(); ++i) {
        const QChar c = address.at(i);
        if (c.unicode() <= 0x20 || c == u'<' || c == u'>') {
            bare = false;
        } else if (c == u'\\' && i + 1 < address.size()) {
            ++i;
        } else if (c == u'(') {
            ++open;
        } else if (c == u')') {
            bare = --open >= 0;
        }
    }
    if (bare && open == 0) {
        return address;
    }
    QString out(u'<');
    for (const QChar c : address) {
        if (c == u'\n' || c == u'\r') {
            out.append(c == u'\n' ? QLatin1String("%0A") : QLatin1String("%0D"));
            continue;
        }
        if (c == u'<' || c == u'>' || c == u'\\') {
            out.append(u'\\');
        }
        out.append(c);
    }
    return out.append(u'>');
}

qsizetype piecesLongestBacktickRun(QStringView text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c == u'`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

} // namespace

bool endsWithScheme(QStringView text)
{
    if (!text.endsWith(u'/')) {
        return false;
    }
    for (const QLatin1StringView scheme :
        { QLatin1StringView("http://"), QLatin1StringView("https://"), QLatin1StringView("ftp://") }) {
        if (text.endsWith(scheme, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

QString oneLine(const QString& text)
{
    QString out;
    out.reserve(text.size());
    bool blank = false;
    for (const QChar c : text) {
        if (text::isWhitespace(c)) {
            blank = true;
            continue;
        }
        if (blank && !out.isEmpty()) {
            out.append(u' ');
        }
        blank = false;
        out.append(c);
    }
    return out;
}

void appendBackslash(QString& out)
{
    insertBackslash(out, out.size());
}

void insertBackslash(QString& out, qsizetype at)
{
    if (endsWithScheme(QStringView(out).left(at))) {
        out.insert(at - 3, u'\\');
        ++at;
    }
    out.insert(at, u'\\');
}

bool escapes(QStringView text, qsizetype at)
{
    switch (text.at(at).unicode()) {
    case u'_':
        // Inside a word it is no mark; at the ends of the text its neighbour is unknown.
        return at == 0 || at + 1 == text.size() || !text.at(at - 1).isLetterOrNumber()
            || !text.at(at + 1).isLetterOrNumber();
    case u'&':
        return piecesStartsEntity(text, at);
    default:
        return mayEscape(text.at(at).unicode());
    }
}

void appendEscaped(QString& out, QStringView text)
{
    // The runs between escaped characters are appended whole.
    const QChar* data = text.data();
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = data[i].unicode();
        if (c < 0x80 && mayEscape(c) && escapes(text, i)) {
            out.append(data + run, i - run);
            appendBackslash(out);
            run = i;
        }
    }
    out.append(data + run, text.size() - run);
}

namespace {

// What the page's characters are to appendPageText: most are written as they are.
enum PiecesClass : quint8 { Plain, Space, Escape, Address, Other };

constexpr std::array<quint8, 0x80> kPiecesClasses = [] {
    std::array<quint8, 0x80> classes {};
    for (char16_t c = 0x09; c <= 0x0D; ++c) {
        classes[c] = Space;
    }
    classes[u' '] = Space;
    for (const char16_t c : { u'\\', u'`', u'*', u'[', u']', u'~', u'|', u'$', u'<', u'_', u'&' }) {
        classes[c] = Escape;
    }
    classes[u':'] = Address;
    classes[u'.'] = Address;
    return classes;
}();

// Puts a backslash at `w` in the text written from `begin`, as appendBackslash does: after
// "http://" and the like the colon is escaped instead.
char16_t* piecesBackslash(char16_t* begin, char16_t* w)
{
    if (endsWithScheme(QStringView(begin, w))) {
        std::copy_backward(w - 3, w, w + 1);
        w[-3] = u'\\';
        ++w;
    }
    *w = u'\\';
    return w + 1;
}

#ifdef __SSE2__
// Lanes of eight UTF-16 units that hold a character the loop of appendPageText might not write as
// it is (no false "plain"): anything outside printable ASCII, the characters markdown may need
// escaped ("[" to "`" at once, "^" with them) or that may start an address, and a space before
// white space.
inline int piecesSpecialLanes(__m128i units, __m128i next)
{
    const auto splat = [](char16_t c) { return _mm_set1_epi16(short(c)); };
    const __m128i flip = splat(0x8000);
    // Unsigned "c - low < count" through the signed comparison.
    const auto inRange = [&](__m128i c, char16_t low, char16_t count) {
        return _mm_cmplt_epi16(_mm_xor_si128(_mm_sub_epi16(c, splat(low)), flip), _mm_xor_si128(splat(count), flip));
    };
    __m128i special = _mm_andnot_si128(inRange(units, 0x20, 0x60), _mm_set1_epi8(-1));
    special = _mm_or_si128(special, inRange(units, u'[', 6));
    for (const char16_t c : { u'$', u'&', u'*', u'.', u':', u'<', u'|', u'~' }) {
        special = _mm_or_si128(special, _mm_cmpeq_epi16(units, splat(c)));
    }
    const __m128i nextSpace = _mm_or_si128(
        _mm_cmpeq_epi16(next, splat(u' ')), _mm_andnot_si128(inRange(next, 0x21, 0x5F), _mm_set1_epi8(-1)));
    special = _mm_or_si128(special, _mm_and_si128(_mm_cmpeq_epi16(units, splat(u' ')), nextSpace));
    return _mm_movemask_epi8(special);
}
#endif

// Copies to `w` characters from `p` that the loop of appendPageText would write as they are, eight
// at a time (a few less at most than it would); how many.
qsizetype piecesPlainRun(const char16_t* p, qsizetype left, char16_t* w)
{
    qsizetype k = 0;
#ifdef __SSE2__
    // The character after the eight is looked at too.
    while (left - k > 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k + 1));
        if (piecesSpecialLanes(units, next) != 0) {
            break;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(w + k), units);
        k += 8;
    }
#else
    (void)p;
    (void)left;
    (void)w;
#endif
    return k;
}

} // namespace

PageText appendPageText(QString& out, QStringView text, bool keepSpaces, bool oneLine)
{
    // Written straight into room made at the end: a character and a backslash before it, and one
    // more where a scheme's colon is escaped, at most.
    const qsizetype base = out.size();
    const qsizetype n = text.size();
    out.resize(base + 3 * n);
    char16_t* const begin = reinterpret_cast<char16_t*>(out.data());
    char16_t* w = begin + base;
    const char16_t* const data = text.utf16();
    const char16_t* const end = data + n;
    const auto isSpace = [](char16_t c) { return markdown_writer::mwIsSpace(QChar(c)); };
    PageText written;
    for (const char16_t* p = data; p != end;) {
        // Most characters are written as they are, a lone space between words among them, in a
        // loop of their own.
        const qsizetype left = end - p;
        qsizetype k = piecesPlainRun(p, left, w);
        while (k < left) {
            const char16_t c = p[k];
            if (c < 0x80 ? kPiecesClasses[c] != Plain && (c != u' ' || (k + 1 < left && isSpace(p[k + 1])))
                         : isSpace(c)) {
                break;
            }
            w[k] = c;
            ++k;
        }
        p += k;
        w += k;
        if (p == end) {
            break;
        }
        const char16_t c = *p;
        if (c < 0x80 && kPiecesClasses[c] == Address) {
            written.mayHoldAddress = written.mayHoldAddress
                || (c == u':' ? end - p > 2 && p[1] == u'/' && p[2] == u'/'
                              : p != data && (p[-1] == u'w' || p[-1] == u'W'));
            *w++ = c;
            ++p;
            continue;
        }
        if (c >= 0x80 || kPiecesClasses[c] == Space) {
            const char16_t* stop = p;
            bool feed = false;
            while (stop != end && isSpace(*stop)) {
                feed = feed || *stop == u'\n' || *stop == u'\r';
                ++stop;
            }
            if (feed && (keepSpaces || stop - p == 1)) {
                *w++ = oneLine ? u' ' : u'\n';
            } else if (!keepSpaces && stop - p >= 2) {
                *w++ = u' ';
            } else {
                w = std::copy(p, stop, w);
            }
            p = stop;
            continue;
        }
        if (escapes(text, p - data)) {
            w = piecesBackslash(begin, w);
        }
        *w++ = c;
        ++p;
    }
    out.truncate(w - begin);
    // Where the first ASCII white space was written (most texts have one near their start).
    for (const char16_t* k = begin + base; k != w; ++k) {
        if (markdown_writer::mwAsciiSpace(*k)) {
            written.firstSpace = k - begin;
            break;
        }
    }
    return written;
}

qsizetype lineStartEscape(QStringView line)
{
    if (line.isEmpty()) {
        return -1;
    }
    const QChar c = line.at(0);
    // "*", "_", "`", "~", "|", "[" and "<" are escaped wherever they stand; ":" would open a card.
    if (c == u'#' || c == u'>' || c == u'-' || c == u'+' || c == u'=' || c == u':') {
        return 0;
    }
    qsizetype end = 0;
    while (end < line.size() && end <= kPiecesListDigits && piecesDigit(line.at(end))) {
        ++end;
    }
    if (end > 0 && end <= kPiecesListDigits && end < line.size() && (line.at(end) == u'.' || line.at(end) == u')')
        && (end + 1 == line.size() || text::isWhitespace(line.at(end + 1)))) {
        return end;
    }
    return -1;
}

QString link(const QString& wordsMarkdown, const QString& address, bool bracketed)
{
    // Made in one piece of memory: each "+" would make a string of its own.
    const QString destination = piecesDestination(address, bracketed);
    QString out(wordsMarkdown.size() + destination.size() + 4, Qt::Uninitialized);
    QChar* w = out.data();
    *w++ = u'[';
    w = std::copy(wordsMarkdown.begin(), wordsMarkdown.end(), w);
    *w++ = u']';
    *w++ = u'(';
    w = std::copy(destination.begin(), destination.end(), w);
    *w = u')';
    return out;
}

QString picture(const QString& alt, const QString& address, bool bracketed)
{
    const QString destination = piecesDestination(address, bracketed);
    QString out;
    out.reserve(2 * alt.size() + destination.size() + 5);
    out.append(QLatin1String("!["));
    appendEscaped(out, oneLine(alt));
    out.append(QLatin1String("](")).append(destination).append(u')');
    return out;
}

QList<qsizetype> webAddressStarts(QStringView text)
{
    // One pass over the text: a web address starts at a scheme's "://" or at "www.".
    const auto endsWith = [&text](qsizetype end, QLatin1StringView word) {
        return end >= word.size() && text.mid(end - word.size(), word.size()).compare(word, Qt::CaseInsensitive) == 0;
    };
    QList<qsizetype> marks;
    const QChar* data = text.data();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i].unicode();
        if (c == u':') {
            if (i + 2 < n && data[i + 1] == u'/' && data[i + 2] == u'/'
                && (endsWith(i, QLatin1StringView("http")) || endsWith(i, QLatin1StringView("https"))
                    || endsWith(i, QLatin1StringView("ftp")))) {
                marks.append(i);
            }
        } else if (c == u'.' && i >= 3 && (data[i - 1] == u'w' || data[i - 1] == u'W')
            && endsWith(i, QLatin1StringView("www"))) {
            marks.append(i);
        }
    }
    return marks;
}

void appendCodeSpan(QString& out, QStringView code)
{
    if (code.isEmpty()) {
        return;
    }
    const qsizetype longest = piecesLongestBacktickRun(code);
    if (longest >= kPiecesLongestCodeFence) {
        // No fence markdown reads is longer than the backticks inside: the code is words.
        QString body = code.toString();
        body.replace(u'\r', u' ').replace(u'\n', u' ');
        appendEscaped(out, body);
        return;
    }
    const qsizetype fence = longest + 1;
    // A backtick at either end would join the fence.
    const bool pad = code.startsWith(u'`') || code.endsWith(u'`');
    // Room made as appending makes it: reserving the exact size for each span would copy the whole
    // paragraph again for every span of code in it.
    const qsizetype needed = out.size() + code.size() + 2 * fence + 2;
    if (out.capacity() < needed) {
        out.reserve(std::max(needed, 2 * out.capacity()));
    }
    out.resize(out.size() + fence, u'`');
    if (pad) {
        out.append(u' ');
    }
    // Its line breaks as spaces.
    qsizetype run = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        if (code.at(i) == u'\n' || code.at(i) == u'\r') {
            out.append(code.data() + run, i - run);
            out.append(u' ');
            run = i + 1;
        }
    }
    out.append(code.data() + run, code.size() - run);
    if (pad) {
        out.append(u' ');
    }
    out.resize(out.size() + fence, u'`');
}

QString fencedCode(const QString& code)
{
    // Markdown ends a line at a carriage return too.
    QString text = code;
    if (text.contains(u'\r')) {
        text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    }
    const auto blank = [](QStringView line) { return std::all_of(line.begin(), line.end(), text::isWhitespace); };
    // The blank lines at the start and at the end go.
    const QStringView all = text;
    qsizetype start = 0;
    while (true) {
        const qsizetype end = all.indexOf(u'\n', start);
        if (!blank(all.mid(start, end < 0 ? all.size() - start : end - start))) {
            break;
        }
        if (end < 0) {
            return {};
        }
        start = end + 1;
    }
    qsizetype stop = all.size();
    while (true) {
        const qsizetype begin = all.left(stop).lastIndexOf(u'\n') + 1;
        if (!blank(all.mid(begin, stop - begin))) {
            break;
        }
        stop = begin - 1;
    }
    const QStringView body = all.mid(start, stop - start);
    const qsizetype fence = std::max<qsizetype>(3, piecesLongestBacktickRun(body) + 1);
    QString out;
    out.reserve(body.size() + 2 * fence + 2);
    out.append(QString(fence, u'`')).append(u'\n').append(body).append(u'\n').append(QString(fence, u'`'));
    return out;
}

} // namespace kestrine::markdown_writer::pieces
