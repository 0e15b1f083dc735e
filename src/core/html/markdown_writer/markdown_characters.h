#pragma once

// The page's characters as the HTML markdown writer weighs them: white space (the page's, and the
// ASCII white space that ends a word for markdown), the punctuation and letters around an emphasis
// mark, and the page's white space as the writer's options keep it.

#include "core/text/text_util.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <algorithm>

namespace kestrine::markdown_writer {

// The page's white space (text::isWhitespace), told at once outside U+1680 to U+3000 (no white
// space lies below but ASCII's and the no-break space, nor above but the byte order mark).
inline bool mwIsSpace(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80) {
        return u == u' ' || (u >= 0x09 && u <= 0x0D);
    }
    if (u < 0x1680) {
        return u == 0xA0;
    }
    return u > 0x3000 ? u == 0xFEFF : text::isWhitespace(c);
}

// Appends the text: QString::append costs several times more for the short pieces the writer
// adds (its room grows the same way).
inline void mwAppend(QString& out, QStringView text)
{
    const qsizetype at = out.size();
    out.resize(at + text.size());
    std::copy(text.begin(), text.end(), out.data() + at);
}

inline bool mwIsFeed(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// Markdown's classes of the characters around an emphasis mark. Which characters count as
// punctuation differs between versions of the rules (symbols joined later): a mark is mended when
// its neighbour might be punctuation on one side and might be a letter on the other.
bool mwAsciiPunct(char32_t c);

// White space that ends a web address for markdown (a no-break space does not).
bool mwAsciiSpace(char32_t c);

bool mwSpaceCode(char32_t c);

bool mwMaybePunct(char32_t c);

bool mwMaybeLetter(char32_t c);

char32_t mwFirstCode(QStringView text);

char32_t mwLastCode(QStringView text);

// How many units of the text, from its start, are punctuation or white space (whole characters).
qsizetype mwLeadingPunct(QStringView text);

// Where the punctuation and white space at the end of the text start (whole characters).
qsizetype mwTrailingPunct(QStringView text);

qsizetype mwLeadingSpace(QStringView text);

qsizetype mwTrailingSpace(QStringView text);

// The page's white space as the options keep it. With `keep`, a run holding a line break is one
// line feed and every other run stays; otherwise a run of two or more is one space and a lone one
// stays (a lone carriage return is a line feed: markdown would end the line there as well).
QString mwSpaces(QStringView text, bool keep);

// Puts a backslash before each of the positions `at` (in ascending order) in one pass over the
// text from the first of them; the positions in `shifted` move with the text they stand before.
void mwInsertBackslashes(QString& out, const QList<qsizetype>& at, QList<qsizetype>* shifted = nullptr);

// Whether the character may stand in a link address's scheme (its first, or one after it).
bool mwIsSchemeCharacter(QChar c, bool first);
// See HtmlMarkdownWriter::isLinkAddress.
bool mwIsLinkAddress(QStringView address);

} // namespace kestrine::markdown_writer
