/*
 * Turns text and HTML nodes into pieces of markdown that show the same words. escapeText is the
 * base: it puts a backslash before characters that markdown would take as marks, and links,
 * headings, quotations and the words given to SpacedText go through it, while code stays raw
 * inside backtick fences long enough to hold it. SpacedText builds running text in _out piece by
 * piece: lead first writes the break or space that is owed, settleMark then corrects the previous
 * emphasis mark now that the next character is known, and only then is the new text added.
 */
#include "features/books/data/markdown_pieces.h"

#include "core/html/html_node.h"
#include "core/text/text_util.h"

#include <QStringList>

#include <algorithm>
#include <utility>
#include <vector>

namespace kestrine::markdown_pieces {

namespace {

// The most digits an ordered list marker may have.
constexpr qsizetype kPiecesListDigits = 9;
// The longest scheme an autolink may name, and the longest entity name.
constexpr qsizetype kPiecesSchemeLength = 32;
constexpr qsizetype kPiecesEntityLength = 32;

bool piecesAsciiPunct(char32_t c)
{
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E);
}

bool piecesAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

// Markdown's classes of the characters around an emphasis mark. Which characters count as
// punctuation differs between versions of the rules (symbols joined later): a mark is mended when
// its neighbour might be punctuation on one side and might be a letter on the other.
bool piecesMaybePunct(char32_t c)
{
    return piecesAsciiPunct(c) || QChar::isPunct(c) || QChar::isSymbol(c);
}

// Overlaps with piecesMaybePunct on purpose: a symbol outside ASCII such as "€" passes both tests,
// while "+" is settled as punctuation because it is ASCII. Anything that is neither white space
// nor punctuation counts as a letter here, digits included.
bool piecesMaybeLetter(char32_t c)
{
    const bool whitespace = c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'
        || QChar::category(c) == QChar::Separator_Space;
    return !whitespace && !piecesAsciiPunct(c) && !QChar::isPunct(c);
}

// `i` must be inside the text. A surrogate without its partner is returned as its own value.
char32_t piecesCodePointAt(QStringView text, qsizetype i)
{
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        return QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
    }
    return text.at(i).unicode();
}

// The character that ends just before `end`, which must be at least 1; callers check for empty
// text first.
char32_t piecesCodePointBefore(QStringView text, qsizetype end)
{
    if (text.at(end - 1).isLowSurrogate() && end >= 2 && text.at(end - 2).isHighSurrogate()) {
        return QChar::surrogateToUcs4(text.at(end - 2), text.at(end - 1));
    }
    return text.at(end - 1).unicode();
}

bool piecesDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool piecesBlankOrEnd(QStringView text, qsizetype i)
{
    return i >= text.size() || text.at(i) == u' ' || text.at(i) == u'\t' || text.at(i) == u'\n' || text.at(i) == u'\r';
}

// "<" followed by what markdown reads as an autolink: a scheme and ":", or an address with "@",
// up to a ">" without white space or "<" between.
bool piecesStartsAutolink(QStringView text, qsizetype at)
{
    bool colon = false;
    bool at_ = false;
    for (qsizetype i = at + 1; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'>') {
            // "<>" holds nothing and stays plain text.
            return i > at + 1 && (colon || at_);
        }
        if (c == u'<' || text::isWhitespace(c) || c.unicode() < 0x20) {
            return false;
        }
        // The distance from "<" is the length of the scheme, so a colon after more than 32
        // characters does not count. What stands before the colon is not checked further: an
        // escape too many still shows a plain "<".
        colon = colon || (c == u':' && i - at - 1 <= kPiecesSchemeLength);
        at_ = at_ || c == u'@';
    }
    return false;
}

// "&" followed by what markdown reads as a character reference: "&name;", "&#123;", "&#x1F;".
bool piecesStartsEntity(QStringView text, qsizetype at)
{
    qsizetype i = at + 1;
    // Moves `i` past the digits and tells whether there were any. The length cap stops an overlong
    // run early, and the missing ";" at the end then rejects it.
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
        // A name starts with a letter, so "&5;" is left alone.
        if (i == from || piecesDigit(text.at(from))) {
            return false;
        }
    }
    return i < text.size() && text.at(i) == u';';
}

// Copies the blanks that start the line at `i` and escapes what would begin a block there.
void piecesEscapeLineStart(QStringView text, qsizetype& i, QString& out)
{
    while (i < text.size() && (text.at(i) == u' ' || text.at(i) == u'\t')) {
        out.append(text.at(i++));
    }
    if (i >= text.size()) {
        return;
    }
    const QChar c = text.at(i);
    // "*", "_", "`", "~", "|" and "[" are escaped wherever they stand.
    if (c == u'#' || c == u'>' || c == u'-' || c == u'+' || c == u'=') {
        out.append(u'\\');
        return;
    }
    qsizetype end = i;
    // Reads one digit past the limit on purpose, so that a run of ten can be told from a run of
    // nine and is not taken for a list marker.
    while (end < text.size() && end - i <= kPiecesListDigits && piecesDigit(text.at(end))) {
        ++end;
    }
    if (end > i && end - i <= kPiecesListDigits && end < text.size() && (text.at(end) == u'.' || text.at(end) == u')')
        && piecesBlankOrEnd(text, end + 1)) {
        // The backslash goes before the delimiter, since one before a digit would be shown: "12.
        // May" becomes "12\. May". "3.14" stays as it is, because no blank follows its dot.
        out.append(text.mid(i, end - i)).append(u'\\');
        i = end;
    }
}

// The escaped text as units: an escape with its character, a surrogate pair, or one character.
qsizetype piecesUnitLength(QStringView text, qsizetype i)
{
    // Relies on text made by escapeText, where a backslash is the first half of an escape.
    // Stepping by one there would take the escaped character for a unit of its own.
    if ((text.at(i) == u'\\' || text.at(i).isHighSurrogate()) && i + 1 < text.size()) {
        return 2;
    }
    return 1;
}

bool piecesUnitIsPunct(QStringView text, qsizetype i)
{
    // escapeText puts backslashes only before punctuation, so the backslash alone decides.
    return text.at(i) == u'\\' || piecesMaybePunct(piecesCodePointAt(text, i));
}

// Where the punctuation at the start of escaped words ends.
qsizetype piecesLeadingPunct(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && piecesUnitIsPunct(text, i)) {
        i += piecesUnitLength(text, i);
    }
    return i;
}

// Where the punctuation at the end of escaped words starts.
qsizetype piecesTrailingPunct(QStringView text)
{
    // The units are found from the front and then walked backwards: seen from the end alone, a
    // backslash could be an escape or the character escaped. For "a\*" the units start at 0 and 1,
    // and the result is 1.
    std::vector<qsizetype> units;
    for (qsizetype i = 0; i < text.size(); i += piecesUnitLength(text, i)) {
        units.push_back(i);
    }
    qsizetype start = text.size();
    for (auto it = units.rbegin(); it != units.rend() && piecesUnitIsPunct(text, *it); ++it) {
        start = *it;
    }
    return start;
}

// The address as a link destination that markdown reads whole.
QString piecesDestination(const QString& address)
{
    int open = 0;
    // The bare form needs text without blanks, control characters or angle brackets, and
    // parentheses that pair up. "a_(b)" stays bare; "a)b" would end the link at its ")", so it
    // becomes "<a)b>".
    bool bare = !address.isEmpty();
    for (qsizetype i = 0; bare && i < address.size(); ++i) {
        const QChar c = address.at(i);
        if (c.unicode() <= 0x20 || c == u'<' || c == u'>') {
            bare = false;
        } else if (c == u'\\' && i + 1 < address.size()) {
            // An escaped parenthesis does not count towards the pairing.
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
            // A destination in angle brackets may not span lines, so line ends are written
            // percent-encoded.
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

QString piecesRightTrimmed(const QString& line)
{
    qsizetype end = line.size();
    while (end > 0 && text::isWhitespace(line.at(end - 1))) {
        --end;
    }
    return line.left(end);
}

} // namespace

bool startsWithSpace(QStringView text)
{
    return !text.isEmpty() && text::isWhitespace(text.front());
}

bool endsWithSpace(QStringView text)
{
    return !text.isEmpty() && text::isWhitespace(text.back());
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
        // The space is written only once a further character arrives, which drops white space at
        // both ends: "  a \n b " gives "a b".
        if (blank && !out.isEmpty()) {
            out.append(u' ');
        }
        blank = false;
        out.append(c);
    }
    return out;
}

// `atLineStart` must be true only when nothing stands before the text on its output line; the
// starts of later lines inside the text are found here. Characters that mean something only at a
// line's start, such as "#" or "-", are otherwise left plain.
QString escapeText(QStringView text, bool atLineStart)
{
    QString out;
    out.reserve(text.size() + text.size() / 8 + 2);
    qsizetype i = 0;
    if (atLineStart) {
        piecesEscapeLineStart(text, i, out);
    }
    while (i < text.size()) {
        const QChar c = text.at(i);
        switch (c.unicode()) {
        case u'\\':
        case u'`':
        case u'*':
        case u'[':
        case u']':
        case u'~':
        case u'|':
        case u'$':
            out.append(u'\\');
            break;
        case u'_':
            // Between two letters or digits "_" cannot open or close emphasis, so "snake_case"
            // stays readable. At either end of the text the neighbour is unknown, and the mark is
            // escaped.
            if (i == 0 || i + 1 == text.size() || !text.at(i - 1).isLetterOrNumber()
                || !text.at(i + 1).isLetterOrNumber()) {
                out.append(u'\\');
            }
            break;
        case u'<':
            if (piecesStartsAutolink(text, i)) {
                out.append(u'\\');
            }
            break;
        case u'&':
            if (piecesStartsEntity(text, i)) {
                out.append(u'\\');
            }
            break;
        default:
            break;
        }
        out.append(c);
        ++i;
        if (c == u'\n' || c == u'\r') {
            // The line feed of a CR LF pair is copied with its carriage return, or the line start
            // would be looked for between the two.
            if (c == u'\r' && i < text.size() && text.at(i) == u'\n') {
                out.append(text.at(i++));
            }
            piecesEscapeLineStart(text, i, out);
        }
    }
    return out;
}

QString link(const QString& text, const QString& address)
{
    return u'[' + escapeText(text, false) + QLatin1String("](") + piecesDestination(address) + u')';
}

QString picture(const QString& alt, const QString& address)
{
    return QLatin1String("![") + escapeText(alt, false) + QLatin1String("](") + piecesDestination(address) + u')';
}

QString headingText(const QString& text)
{
    QString out = escapeText(oneLine(text), false);
    // A run of "#" at the end would be read as the heading's closing marks.
    if (out.endsWith(u'#')) {
        qsizetype start = out.size();
        while (start > 0 && out.at(start - 1) == u'#') {
            --start;
        }
        // One backslash before the first "#" of the run is enough: "a ##" becomes "a \##", which
        // no longer counts as closing marks.
        out.insert(start, u'\\');
    }
    return out;
}

QString codeSpan(QStringView code)
{
    // Two fences with nothing between them would be read as plain backticks.
    if (code.isEmpty()) {
        return {};
    }
    QString body = code.toString();
    body.replace(u'\r', u' ').replace(u'\n', u' ');
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : body) {
        run = c == u'`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    // The fence is one backtick longer than the longest run inside, so nothing in the code can
    // close it: code holding two in a row gets a fence of three.
    const QString fence(longest + 1, u'`');
    // A backtick at either end would join the fence.
    const QString pad = body.startsWith(u'`') || body.endsWith(u'`') ? QStringLiteral(" ") : QString();
    return fence + pad + body + pad + fence;
}

// Names are compared exactly, in lower case. "br" is not a block; quoteLines handles it by itself.
bool isBlockTag(QStringView name)
{
    static const std::initializer_list<QStringView> kBlocks { u"p", u"h1", u"h2", u"h3", u"h4", u"h5", u"h6", u"ul",
        u"ol", u"li", u"blockquote", u"table", u"tr", u"td", u"th", u"div", u"section", u"article", u"header",
        u"footer", u"main", u"nav", u"aside", u"hr", u"pre", u"figure", u"figcaption", u"dl", u"dt", u"dd", u"form",
        u"fieldset", u"address" };
    return std::find(kBlocks.begin(), kBlocks.end(), name) != kBlocks.end();
}

bool isUnshownTag(QStringView name)
{
    return name == u"script" || name == u"style" || name == u"noscript" || name == u"template";
}

// Works in three steps: the tree is flattened into segments, the segments become lines that know
// whether a hard break follows, and the lines are written behind "> ". The result ends with a line
// feed, or is empty when the element has no words.
QString quoteLines(const HtmlNode& element)
{
    // Segments of the text between breaks. A block inside the quotation ends its segment too, or
    // the last word of one paragraph would run into the first of the next where the page has no
    // white space between them; a block right after a break or another block adds no empty line.
    QStringList segments { QString() };
    const auto blockEdge = [&segments] {
        if (!text::isBlank(segments.last())) {
            segments.append(QString());
        }
    };
    // An explicit stack, as the parser's own walks: deep pages stay off the call stack.
    std::vector<std::pair<const HtmlNode*, size_t>> stack { { &element, 0 } };
    while (!stack.empty()) {
        const HtmlNode* parent = stack.back().first;
        const size_t next = stack.back().second;
        if (next == parent->children().size()) {
            // Leaving a nested block closes its segment as well, so that loose text after it
            // starts on a new line. The quotation itself is left out, as nothing follows it here.
            if (parent != &element && isBlockTag(parent->name())) {
                blockEdge();
            }
            stack.pop_back();
            continue;
        }
        // Advanced before a child is pushed, because the push may move the stack's storage and
        // with it this entry.
        ++stack.back().second;
        const HtmlNode& node = *parent->children()[next];
        if (node.isText()) {
            segments.last().append(node.text());
        } else if (node.is(u"br")) {
            // Unlike a block edge, a break adds a segment even after a blank one; this is how
            // several breaks in a row survive.
            segments.append(QString());
        } else if (node.isElement() && !isUnshownTag(node.name())) {
            if (isBlockTag(node.name())) {
                blockEdge();
            }
            stack.emplace_back(&node, 0);
        }
    }
    struct Line {
        QString text;
        bool hardBreak = false;
    };
    std::vector<Line> lines;
    bool nothingSinceBreak = true;
    for (qsizetype k = 0; k < segments.size(); ++k) {
        // Breaks before the first words are dropped. For "a", two breaks and "b" the segments are
        // "a", "" and "b": the first boundary marks "a" with a hard break, the second adds an
        // empty line with its own, and "b" follows.
        if (k > 0 && !lines.empty()) {
            // Two breaks with nothing between them leave an empty line.
            if (nothingSinceBreak && lines.back().hardBreak) {
                lines.push_back({ QString(), true });
            } else {
                lines.back().hardBreak = true;
            }
        }
        nothingSinceBreak = true;
        // Line feeds in the source only split the text into lines of the same paragraph, without a
        // hard break. Blank source lines are skipped.
        for (const QString& line : segments.at(k).split(u'\n')) {
            if (text::isBlank(line)) {
                continue;
            }
            // White space at a line's end would be read as a break of its own.
            lines.push_back({ lines.empty() ? text::trim(line) : piecesRightTrimmed(line) });
            nothingSinceBreak = false;
        }
    }
    // Only the lines added for repeated breaks are empty, so this removes breaks at the end of the
    // quotation.
    while (!lines.empty() && lines.back().text.isEmpty()) {
        lines.pop_back();
    }
    if (lines.empty()) {
        return {};
    }
    // With no line after it, a hard break would be shown as a backslash.
    lines.back().hardBreak = false;
    QString out;
    for (const Line& line : lines) {
        // Each line begins a block position of its own after "> ", so a line starting with "#" or
        // "1." needs its escape here.
        out.append(QLatin1String("> ")).append(escapeText(line.text, true));
        out.append(line.hardBreak ? QLatin1String("\\\n") : QLatin1String("\n"));
    }
    return out;
}

// Writes what is owed before the next piece and returns whether that piece begins an output line,
// which decides how it must be escaped. Call it before adding the piece, once per piece.
bool SpacedText::lead(bool spaceBefore, bool startsWithSpace)
{
    if (_breaks > 0) {
        // Only between two pieces of the same block: markdown shows a break at a block's end as a
        // backslash.
        if (!_out.isEmpty() && !_out.endsWith(u'\n')) {
            for (int i = 0; i < _breaks; ++i) {
                _out.append(QLatin1String("\\\n"));
            }
        }
        // The break replaces any space still owed, and the last mark needs no correction, since no
        // letter can now stand right after it.
        _breaks = 0;
        _pending = false;
        _mark.reset();
        return true;
    }
    // One space at most is written, and none at the start of the output or where either side
    // already has white space.
    if ((_pending || spaceBefore) && !_out.isEmpty() && !endsWithSpace(_out) && !startsWithSpace) {
        _out.append(u' ');
        _mark.reset();
    }
    return _out.isEmpty() || _out.endsWith(u'\n');
}

// Called with the text about to follow the last emphasis. A closing mark between punctuation and a
// letter does not close in markdown, so the punctuation is moved outside: "**word.**" followed by
// "next" becomes "**word**." before "next" is added.
void SpacedText::settleMark(QStringView next)
{
    if (!_mark || next.isEmpty()) {
        return;
    }
    // Taken out at once, so a mark is judged only against the first text after it.
    const Mark mark = *std::exchange(_mark, std::nullopt);
    const qsizetype end = mark.close + mark.delimiter.size();
    // Nothing to mend when something already follows the mark, when the marked words end without
    // punctuation, or when the next character cannot be a letter.
    if (_out.size() != end || mark.trail == mark.close || !piecesMaybeLetter(piecesCodePointAt(next, 0))) {
        return;
    }
    const QString trail = _out.mid(mark.trail, mark.close - mark.trail);
    _out.truncate(mark.trail);
    if (mark.trail == mark.core) {
        // Punctuation alone: no mark.
        _out.remove(mark.open, mark.delimiter.size());
    } else {
        _out.append(mark.delimiter);
    }
    _out.append(trail);
}

void SpacedText::append(QStringView markdown, bool spaceAfter)
{
    // Must come before the text is added, as settleMark needs _out to end at the closing mark.
    settleMark(markdown);
    _out.append(markdown);
    // Replaces the old value rather than adding to it: lead has already dealt with the space owed
    // before this piece.
    _pending = spaceAfter;
}

void SpacedText::piece(QStringView markdown, bool spaceBefore, bool spaceAfter)
{
    if (markdown.isEmpty()) {
        // An empty piece writes nothing, but the white space around it still parts its neighbours.
        _pending = _pending || spaceBefore || spaceAfter;
        return;
    }
    // The returned line start is not needed, because this text is finished markdown and is not
    // escaped.
    lead(spaceBefore, startsWithSpace(markdown));
    append(markdown, spaceAfter);
}

void SpacedText::words(QStringView text, bool spaceBefore, bool spaceAfter)
{
    if (text.isEmpty()) {
        _pending = _pending || spaceBefore || spaceAfter;
        return;
    }
    const bool lineStart = lead(spaceBefore, startsWithSpace(text));
    append(escapeText(text, lineStart), spaceAfter);
}

// Expects trimmed text, since a mark next to white space on its inner side does not work.
// Punctuation at the front is dealt with here, where the preceding character is known; punctuation
// at the back waits for settleMark.
void SpacedText::marked(QStringView delimiter, QStringView text, bool spaceBefore, bool spaceAfter)
{
    if (text.isEmpty()) {
        _pending = _pending || spaceBefore || spaceAfter;
        return;
    }
    // Not a line start even at the beginning of a line, because the delimiter comes first.
    const QString escaped = escapeText(text, false);
    const bool lineStart = lead(spaceBefore, false);
    // A mark right before this one is read with it: what follows it is these words.
    settleMark(escaped);
    // Punctuation right after the opening mark, with a letter before it: the mark opens after it.
    qsizetype from = 0;
    // After "say", the words "(hi)" marked with "**" become "say(**hi)**": between a letter and
    // "(" the mark would not open. If "x" follows, settleMark turns this into "say(**hi**)x".
    if (!lineStart && !_out.isEmpty() && piecesMaybeLetter(piecesCodePointBefore(_out, _out.size()))
        && piecesUnitIsPunct(escaped, 0)) {
        from = piecesLeadingPunct(escaped);
    }
    // Nothing but punctuation is left, so the words go out without a mark.
    if (from == escaped.size()) {
        append(escaped, spaceAfter);
        return;
    }
    _out.append(QStringView(escaped).left(from));
    const QStringView core = QStringView(escaped).mid(from);
    // Positions in _out: the opening delimiter, the marked words, their trailing punctuation and
    // the closing delimiter. They hold only while _out grows at its end, which settleMark checks.
    Mark mark { _out.size(), 0, 0, 0, delimiter.toString() };
    _out.append(delimiter);
    mark.core = _out.size();
    mark.trail = mark.core + piecesTrailingPunct(core);
    _out.append(core);
    mark.close = _out.size();
    _out.append(delimiter);
    _mark = mark;
    _pending = spaceAfter;
}

void SpacedText::elementText(const HtmlNode& element, QStringView delimiter)
{
    const QString content = element.textContent();
    // White space at the element's edges is moved outside the marks: " x " in bold becomes a
    // space, "**x**" and a space owed, since "** x **" would not be emphasis.
    const bool before = startsWithSpace(content);
    const bool after = endsWithSpace(content);
    if (delimiter.isEmpty()) {
        words(text::trim(content), before, after);
    } else {
        marked(delimiter, text::trim(content), before, after);
    }
}

void SpacedText::text(QStringView source)
{
    words(text::trimView(source), startsWithSpace(source), endsWithSpace(source));
}

// Unlike text(), keeps the line structure of the source: a white space run holding a line end
// becomes one line feed, and other runs stay as they are. "a  \n b" gives "a\nb", so spaces at a
// line's end cannot turn into a hard break.
void SpacedText::rawText(QStringView source)
{
    QString content;
    content.reserve(source.size());
    for (qsizetype i = 0; i < source.size();) {
        if (!text::isWhitespace(source.at(i))) {
            content.append(source.at(i++));
            continue;
        }
        qsizetype end = i;
        bool lineFeed = false;
        while (end < source.size() && text::isWhitespace(source.at(end))) {
            lineFeed = lineFeed || source.at(end) == u'\n' || source.at(end) == u'\r';
            ++end;
        }
        content.append(lineFeed ? QStringView(u"\n") : source.mid(i, end - i));
        i = end;
    }
    // White space alone is only owed, so that it never opens or ends the output.
    if (text::isBlank(content)) {
        _pending = _pending || !content.isEmpty();
        return;
    }
    const bool lineStart = lead(false, startsWithSpace(content));
    QStringView words(content);
    if (lineStart) {
        // Blanks at the start of a line would indent it, and a line feed would leave an empty line
        // that ends the paragraph.
        while (!words.isEmpty() && (words.front() == u' ' || words.front() == u'\t' || words.front() == u'\n')) {
            words = words.mid(1);
        }
    }
    // No space is owed afterwards, because white space at the end is already part of the text and
    // lead sees it there.
    append(escapeText(words, lineStart), false);
}

// The white space is left untouched, and a break element counts as a line feed.
QString preformattedText(const HtmlNode& element)
{
    QString text;
    element.forEachDescendant([&text](const HtmlNode& node) {
        if (node.isText()) {
            text.append(node.text());
        } else if (node.is(u"br")) {
            text.append(u'\n');
        }
    });
    return text;
}

QString fencedCode(const QString& code)
{
    QStringList lines = code.split(u'\n');
    for (QString& line : lines) {
        // The split is at line feeds, so CR LF text would otherwise keep a carriage return on each
        // line.
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
    }
    // Only whole blank lines at the edges are dropped; the indentation of the first line with code
    // stays.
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
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : body) {
        run = c == u'`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    // Three backticks are the least a fence may have, and a longer run in the code needs one more:
    // a run of three inside gives a fence of four. The result has no line feed at its end.
    const QString fence(std::max<qsizetype>(3, longest + 1), u'`');
    return fence + u'\n' + body + u'\n' + fence;
}

} // namespace kestrine::markdown_pieces
