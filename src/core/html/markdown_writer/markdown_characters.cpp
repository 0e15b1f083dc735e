#include "core/html/markdown_writer/markdown_characters.h"

#include "core/text/text_util.h"

#include <algorithm>
#include <string_view>

namespace kestrine::markdown_writer {

// Markdown's classes of the characters around an emphasis mark. Which characters count as
// punctuation differs between versions of the rules (symbols joined later): a mark is mended when
// its neighbour might be punctuation on one side and might be a letter on the other.
bool mwAsciiPunct(char32_t c)
{
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

// White space that ends a web address for markdown (a no-break space does not).
bool mwAsciiSpace(char32_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

// Below 0x80 the answers of the three are told without Qt's tables, which are looked up out of line
// for every character: the only ASCII space separator is the space, and ASCII's punctuation and
// symbols are what mwAsciiPunct names.
bool mwSpaceCode(char32_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'
        || (c >= 0x80 && QChar::category(c) == QChar::Separator_Space);
}

bool mwMaybePunct(char32_t c)
{
    return mwAsciiPunct(c) || (c >= 0x80 && (QChar::isPunct(c) || QChar::isSymbol(c)));
}

bool mwMaybeLetter(char32_t c)
{
    return !mwSpaceCode(c) && !mwAsciiPunct(c) && (c < 0x80 || !QChar::isPunct(c));
}

char32_t mwFirstCode(QStringView text)
{
    if (text.size() >= 2 && text.at(0).isHighSurrogate() && text.at(1).isLowSurrogate()) {
        return QChar::surrogateToUcs4(text.at(0), text.at(1));
    }
    return text.at(0).unicode();
}

char32_t mwLastCode(QStringView text)
{
    const qsizetype n = text.size();
    if (n >= 2 && text.at(n - 1).isLowSurrogate() && text.at(n - 2).isHighSurrogate()) {
        return QChar::surrogateToUcs4(text.at(n - 2), text.at(n - 1));
    }
    return text.at(n - 1).unicode();
}

// How many units of the text, from its start, are punctuation or white space (whole characters).
qsizetype mwLeadingPunct(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size()) {
        const char32_t c = mwFirstCode(text.mid(i));
        if (!mwMaybePunct(c) && !mwSpaceCode(c)) {
            break;
        }
        i += c > 0xFFFF ? 2 : 1;
    }
    return i;
}

// Where the punctuation and white space at the end of the text start (whole characters).
qsizetype mwTrailingPunct(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0) {
        const char32_t c = mwLastCode(text.left(end));
        if (!mwMaybePunct(c) && !mwSpaceCode(c)) {
            break;
        }
        end -= c > 0xFFFF ? 2 : 1;
    }
    return end;
}

qsizetype mwLeadingSpace(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && mwIsSpace(text.at(i))) {
        ++i;
    }
    return i;
}

qsizetype mwTrailingSpace(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0 && mwIsSpace(text.at(end - 1))) {
        --end;
    }
    return end;
}

// The page's white space as the options keep it. With `keep`, a run holding a line break is one
// line feed and every other run stays; otherwise a run of two or more is one space and a lone one
// stays (a lone carriage return is a line feed: markdown would end the line there as well).
QString mwSpaces(QStringView text, bool keep)
{
    QString out;
    out.reserve(text.size());
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size();) {
        if (!mwIsSpace(text.at(i))) {
            ++i;
            continue;
        }
        out.append(text.data() + run, i - run);
        qsizetype end = i;
        bool feed = false;
        while (end < text.size() && mwIsSpace(text.at(end))) {
            feed = feed || mwIsFeed(text.at(end));
            ++end;
        }
        if (keep) {
            if (feed) {
                out.append(u'\n');
            } else {
                out.append(text.mid(i, end - i));
            }
        } else if (end - i >= 2) {
            out.append(u' ');
        } else {
            out.append(mwIsFeed(text.at(i)) ? QChar(u'\n') : text.at(i));
        }
        i = run = end;
    }
    out.append(text.data() + run, text.size() - run);
    return out;
}

// Puts a backslash before each of the positions `at` (in ascending order) in one pass over the
// text from the first of them; the positions in `shifted` move with the text they stand before.
void mwInsertBackslashes(QString& out, const QList<qsizetype>& at, QList<qsizetype>* shifted)
{
    if (at.isEmpty()) {
        return;
    }
    Q_ASSERT(std::is_sorted(at.begin(), at.end()));
    const QString tail = out.mid(at.front());
    out.truncate(at.front());
    out.reserve(out.size() + tail.size() + at.size());
    qsizetype done = at.front();
    for (const qsizetype position : at) {
        out.append(QStringView(tail).mid(done - at.front(), position - done));
        out.append(u'\\');
        done = position;
    }
    out.append(QStringView(tail).mid(done - at.front()));
    if (shifted) {
        for (qsizetype& position : *shifted) {
            position += std::lower_bound(at.begin(), at.end(), position) - at.begin();
        }
    }
}

bool mwIsSchemeCharacter(QChar c, bool first)
{
    const char16_t u = c.unicode();
    const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
    return letter || (!first && ((u >= u'0' && u <= u'9') || u == u'+' || u == u'-' || u == u'.'));
}

bool mwIsLinkAddress(QStringView address)
{
    // The scheme is what stands before the first ":" when only scheme characters stand there; an
    // address without one is a path relative to the page. It is read into a few letters of its
    // own: one longer than "mailto" is none of the three.
    char scheme[8];
    qsizetype length = 0;
    for (const QChar c : address) {
        if (c == u'\t' || c == u'\n' || c == u'\r' || (length == 0 && c.unicode() <= 0x20)) {
            continue;
        }
        if (c == u':') {
            const std::string_view read(scheme, size_t(std::min<qsizetype>(length, qsizetype(sizeof scheme))));
            return length == 0 || read == "http" || read == "https" || read == "mailto";
        }
        if (!mwIsSchemeCharacter(c, length == 0)) {
            return true;
        }
        if (length < qsizetype(sizeof scheme)) {
            scheme[length] = char(c.toLower().unicode());
        }
        ++length;
    }
    return true;
}

} // namespace kestrine::markdown_writer
