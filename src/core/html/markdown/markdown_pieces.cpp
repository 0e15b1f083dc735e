/*
 * Turns plain text, addresses and code into markdown that should read back as the same content.
 * Text goes through appendEscaped, which puts a backslash before characters that markdown could
 * take as markup, and escapeLineStart then guards the start of a line against block markers. link
 * and picture wrap an address in a destination that ends where the address does, while codeSpan
 * and fencedCode size their fences by the longest run of backticks inside. The functions keep no
 * state between calls: what they build is returned or written to the caller's string.
 */
#include "core/html/markdown/markdown_pieces.h"

#include "core/text/text_util.h"

#include <QStringList>

#include <algorithm>

namespace kestrine::markdown_pieces {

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

// ASCII digits only: QChar::isDigit would also accept digits of other scripts, which count neither
// in a list marker nor in a character reference.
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
    // An address stays bare only without blanks, control characters or angle brackets, and with
    // balanced parentheses. "a(b)" passes, "a(b" ends with `open` at 1, and "a)(b" stops at once
    // when the count falls to -1. A character after a backslash is skipped, so an escaped
    // parenthesis isn't counted. An empty address is never bare and becomes "<>".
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
        // A destination in angle brackets can't span lines, so line breaks are percent-encoded
        // rather than escaped.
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
    for (const QLatin1StringView scheme :
        { QLatin1StringView("http://"), QLatin1StringView("https://"), QLatin1StringView("ftp://") }) {
        if (text.endsWith(scheme, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

// A blank is only remembered when met and written before the next visible character, so runs
// shrink to one space and those at either end vanish: "  a \n b " becomes "a b".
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

// Appends to what `out` already holds, and a scheme at the end of that earlier text counts when
// the first backslash is added.
void appendEscaped(QString& out, QStringView text)
{
    out.reserve(out.size() + text.size() + text.size() / 8 + 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        bool escape = false;
        switch (c.unicode()) {
        case u'\\':
        case u'`':
        case u'*':
        case u'[':
        case u']':
        case u'~':
        case u'|':
        case u'$':
        case u'<':
            escape = true;
            break;
        case u'_':
            // Inside a word it is no mark; at the ends of the text its neighbour is unknown.
            escape = i == 0 || i + 1 == text.size() || !text.at(i - 1).isLetterOrNumber()
                || !text.at(i + 1).isLetterOrNumber();
            break;
        case u'&':
            escape = piecesStartsEntity(text, i);
            break;
        default:
            break;
        }
        if (escape) {
            // Must run before the character is appended, since it looks at the end of `out` for a
            // scheme.
            appendBackslash(out);
        }
        out.append(c);
    }
}

QString escapeLineStart(const QString& line)
{
    if (line.isEmpty()) {
        return line;
    }
    const QChar c = line.at(0);
    // "*", "_", "`", "~", "|", "[" and "<" are escaped wherever they stand; ":" would open a card.
    if (c == u'#' || c == u'>' || c == u'-' || c == u'+' || c == u'=' || c == u':') {
        return u'\\' + line;
    }
    qsizetype end = 0;
    // The scan may take one digit more than a marker allows, so that a run of ten or more leaves
    // `end` at 10 and fails the test below. "12. x" becomes "12\. x", while "1.5" stays, having no
    // blank after the dot.
    while (end < line.size() && end <= kPiecesListDigits && piecesDigit(line.at(end))) {
        ++end;
    }
    if (end > 0 && end <= kPiecesListDigits && end < line.size() && (line.at(end) == u'.' || line.at(end) == u')')
        && (end + 1 == line.size() || text::isWhitespace(line.at(end + 1)))) {
        return line.left(end) + u'\\' + line.mid(end);
    }
    return line;
}

// `wordsMarkdown` goes in as it is, so the caller must have escaped it; picture, by contrast,
// takes plain text and escapes it itself.
QString link(const QString& wordsMarkdown, const QString& address, bool bracketed)
{
    return u'[' + wordsMarkdown + QLatin1String("](") + piecesDestination(address, bracketed) + u')';
}

QString picture(const QString& alt, const QString& address, bool bracketed)
{
    QString out = QStringLiteral("![");
    appendEscaped(out, oneLine(alt));
    return out + QLatin1String("](") + piecesDestination(address, bracketed) + u')';
}

QList<qsizetype> webAddressStarts(QStringView text)
{
    // One pass over the text: a web address starts at a scheme's "://" or at "www.".
    const auto endsWith = [&text](qsizetype end, QLatin1StringView word) {
        return end >= word.size() && text.mid(end - word.size(), word.size()).compare(word, Qt::CaseInsensitive) == 0;
    };
    QList<qsizetype> marks;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u':') {
            if (i + 2 < text.size() && text.at(i + 1) == u'/' && text.at(i + 2) == u'/'
                && (endsWith(i, QLatin1StringView("http")) || endsWith(i, QLatin1StringView("https"))
                    || endsWith(i, QLatin1StringView("ftp")))) {
                marks.append(i);
            }
        } else if (c == u'.' && endsWith(i, QLatin1StringView("www"))) {
            marks.append(i);
        }
    }
    return marks;
}

QString codeSpan(QStringView code)
{
    if (code.isEmpty()) {
        return {};
    }
    QString body = code.toString();
    body.replace(u'\r', u' ').replace(u'\n', u' ');
    const qsizetype longest = piecesLongestBacktickRun(body);
    if (longest >= kPiecesLongestCodeFence) {
        // No fence markdown reads is longer than the backticks inside: the code is words.
        QString words;
        appendEscaped(words, body);
        return words;
    }
    // One backtick more than the longest run inside, so nothing in the body can close the span:
    // "a`b" becomes "``a`b``". Markdown strips one space from each end, which takes the padding
    // away again.
    const QString fence(longest + 1, u'`');
    // A backtick at either end would join the fence.
    const QString pad = body.startsWith(u'`') || body.endsWith(u'`') ? QStringLiteral(" ") : QString();
    return fence + pad + body + pad + fence;
}

QString fencedCode(const QString& code)
{
    // Markdown ends a line at a carriage return too.
    QString text = code;
    // The pair goes first; otherwise "\r\n" would turn into two line ends and add a blank line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(u'\r', u'\n');
    QStringList lines = text.split(u'\n');
    // Only whole blank lines at the ends are dropped, so the first line keeps its indentation.
    // Code with nothing but blanks gives an empty string, not an empty fence.
    while (!lines.isEmpty() && text::isBlank(lines.front())) {
        lines.removeFirst();
    }
    while (!lines.isEmpty() && text::isBlank(lines.back())) {
        lines.removeLast();
    }
    if (lines.isEmpty()) {
        return {};
    }
    const QString body = lines.join(u'\n');
    // Three backticks are the least a fence may have; a run of four inside the code makes it five.
    const QString fence(std::max<qsizetype>(3, piecesLongestBacktickRun(body) + 1), u'`');
    return fence + u'\n' + body + u'\n' + fence;
}

} // namespace kestrine::markdown_pieces
