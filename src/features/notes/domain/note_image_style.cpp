/*
 * Reads image lines out of a note's Markdown and writes them back, with the picture's style kept
 * in the image title as "key=value" pieces. parseNoteImageBlocks leads the reading:
 * NoteImageLineScanner finds the lines, those in excluded ranges or open code fences are dropped,
 * and NoteImageStyle::parse turns each remaining title into a style. Writing goes through
 * NoteImageBlock::toMarkdown, which calls encode. Reading is lenient, so an unusable style piece
 * costs only that setting, never the block. Block positions belong to the parsed text and are
 * stale once it changes.
 */
#include "features/notes/domain/note_image_style.h"

#include "core/text/text_util.h"
#include "features/notes/domain/note_markdown_dialect.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace kestrine {

namespace {

// The key is what encode writes into notes and noteImageShapeFromKey looks up, so renaming one
// makes notes already stored with it read as Rectangle. The label is free to change.
struct NoteImageShapeInfo {
    NoteImageShape shape;
    const char* key;
    const char16_t* label;
};

// noteImageShapeInfo uses the enum's value as index, so the rows must stand in the order of
// NoteImageShape, and a new shape needs its row at the matching place.
constexpr NoteImageShapeInfo kNoteImageShapeInfo[] = {
    { NoteImageShape::Rectangle, "rectangle", u"直角" },
    { NoteImageShape::Rounded, "rounded", u"圆角" },
    { NoteImageShape::Capsule, "capsule", u"胶囊" },
    { NoteImageShape::Circle, "circle", u"圆形" },
    { NoteImageShape::Diamond, "diamond", u"菱形" },
};

const NoteImageShapeInfo& noteImageShapeInfo(NoteImageShape shape)
{
    return kNoteImageShapeInfo[int(shape)];
}

// ASCII only, on purpose narrower than QChar::isDigit: the exponent is computed by subtracting '0'
// and std::from_chars reads only these digits.
bool noteImageIsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Reads a run of ASCII digits at `i`; returns how many there were.
qsizetype noteImageDigits(QStringView text, qsizetype& i)
{
    const qsizetype from = i;
    while (i < text.size() && noteImageIsDigit(text[i])) {
        ++i;
    }
    return i - from;
}

// A decimal literal that std::from_chars could not hold: above the largest double or below the
// smallest, by where its first significant digit stands.
double noteImageOutOfRange(const QString& mantissa, qint64 exponent)
{
    const qsizetype point = mantissa.indexOf(QLatin1Char('.'));
    const QString digits = QString(mantissa).remove(QLatin1Char('.'));
    const qsizetype integerDigits = point < 0 ? mantissa.size() : point;
    qsizetype first = 0;
    while (first < digits.size() && digits[first] == QLatin1Char('0')) {
        ++first;
    }
    // The power of ten of the first significant digit. "1e400" gives 400 + 1 - 0 - 1 = 400, so
    // infinity; "0.001e-400" gives -400 + 1 - 3 - 1 = -403, so 0.
    const qint64 magnitude = exponent + qint64(integerDigits) - qint64(first) - 1;
    return magnitude >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// Fence search and line scanner both split by this test, so their line starts agree. CR LF counts
// as two breaks with an empty line between them, which matches neither a fence nor an image.
bool noteImageIsLineBreak(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0x2028) || c == QChar(0x2029);
}

// The starts of the fence lines: zero to three blanks, then ``` or ~~~.
std::vector<int> noteImageFenceStarts(const QString& text)
{
    std::vector<int> starts;
    qsizetype lineStart = 0;
    while (lineStart <= text.size()) {
        qsizetype i = lineStart;
        // After three blanks the loop stops, so a fourth one stands where the fence marks should
        // be and the line is not a fence. A tab counts as one blank.
        while (i < text.size() && i - lineStart < 3 && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t'))) {
            ++i;
        }
        const QStringView rest = QStringView(text).mid(i);
        if (rest.startsWith(QLatin1String("```")) || rest.startsWith(QLatin1String("~~~"))) {
            starts.push_back(int(lineStart));
        }
        qsizetype next = i;
        while (next < text.size() && !noteImageIsLineBreak(text[next])) {
            ++next;
        }
        if (next >= text.size()) {
            break;
        }
        lineStart = next + 1;
    }
    return starts;
}

// Finds the image lines of a text, read by hand as the line pattern
//   ^[ \t]*!\[([^\]]*)\]\(\s*<?([^)\s]+?)>?\s*(?:"([^"]*)"\s*)?\)[ \t]*$
// matches with the multi-line flag, line breaks being LF, CR, U+2028 and U+2029 and "\s"
// ECMAScript's whitespace. A regular expression engine would refuse the whole text for one lone
// surrogate anywhere in it; and it would read from every line that starts with "![" to the next "]"
// however far that is. Here every line that shares that "]" shares what was read after it.
class NoteImageLineScanner final {
public:
    // The range start..end takes in leading and trailing blanks but not the closing line break. It
    // may span several text lines, since the alternative text, the title and the whitespace
    // between the parts may hold breaks.
    struct Line {
        int start = 0;
        int end = 0;
        QString alt;
        QString src;
        std::optional<QString> title;
    };

    explicit NoteImageLineScanner(const QString& text)
        : _text(text)
        , _size(int(text.size()))
    {
    }

    // Goes from line start to line start. After a match it goes on behind the match's end, which
    // may be some lines further down, so found lines never overlap.
    std::vector<Line> lines()
    {
        std::vector<Line> found;
        int lineStart = 0;
        while (lineStart <= _size) {
            int end = -1;
            if (std::optional<Line> line = lineAt(lineStart)) {
                end = line->end;
                found.push_back(std::move(*line));
            } else {
                end = lineStart;
                while (end < _size && !noteImageIsLineBreak(_text[end])) {
                    ++end;
                }
            }
            // end stands on a line break or at the end of the text, so this moves on each time,
            // and past _size in the last round, which ends the loop.
            lineStart = end + 1;
        }
        return found;
    }

private:
    // What follows a "]": its source, title and where the line ends, or nothing when no image line
    // ends there.
    struct Tail {
        // The key under which this result is cached; -1 fits no position, so a fresh scanner
        // starts with nothing cached.
        int bracket = -1;
        bool matched = false;
        int srcStart = 0;
        int srcEnd = 0;
        // -1 means no title. An empty title, written as two quotes, has titleStart equal to
        // titleEnd instead.
        int titleStart = -1;
        int titleEnd = -1;
        int end = 0;
    };

    // Reads the part that differs from line to line, up to the "]", and leaves the rest to tailAt.
    std::optional<Line> lineAt(int lineStart)
    {
        int i = lineStart;
        while (i < _size && (_text[i] == QLatin1Char(' ') || _text[i] == QLatin1Char('\t'))) {
            ++i;
        }
        // This cheap test comes first, so ordinary lines never start a search for "]".
        if (i + 1 >= _size || _text[i] != QLatin1Char('!') || _text[i + 1] != QLatin1Char('[')) {
            return std::nullopt;
        }
        const int altStart = i + 2;
        // The first "]" ends the alternative text even if it is lines away, as the text cannot
        // hold one itself.
        const int bracket = _bracket.next(_text, altStart);
        if (bracket < 0) {
            return std::nullopt;
        }
        // Refers to the scanner's cache, which the next call of tailAt may overwrite; what is
        // needed is copied into the line before that.
        const Tail& tail = tailAt(bracket);
        if (!tail.matched) {
            return std::nullopt;
        }
        Line line { .start = lineStart,
            .end = tail.end,
            .alt = _text.mid(altStart, bracket - altStart),
            .src = _text.mid(tail.srcStart, tail.srcEnd - tail.srcStart) };
        if (tail.titleStart >= 0) {
            line.title = _text.mid(tail.titleStart, tail.titleEnd - tail.titleStart);
        }
        return line;
    }

    // Passes over line breaks too, so source, title and ")" may stand on different lines.
    // lineEndAt must not do so, because it decides where the image line ends.
    int skipWhitespace(int i) const
    {
        while (i < _size && text::isWhitespace(_text[i])) {
            ++i;
        }
        return i;
    }

    // Blanks and tabs, then the line's end; where the line ends, or -1.
    int lineEndAt(int i) const
    {
        while (i < _size && (_text[i] == QLatin1Char(' ') || _text[i] == QLatin1Char('\t'))) {
            ++i;
        }
        return i == _size || noteImageIsLineBreak(_text[i]) ? i : -1;
    }

    // From just after the source: an optional ">", blanks, an optional title, blanks, ")" and the
    // line's end. The ">" and the title are tried first, as the pattern's greedy parts are.
    bool closeAt(int i, Tail& tail) const
    {
        const bool bracketed = i < _size && _text[i] == QLatin1Char('>');
        // -1 marks the attempt that does not apply because no ">" is there.
        for (const int after : { bracketed ? i + 1 : -1, i }) {
            if (after < 0) {
                continue;
            }
            const int open = skipWhitespace(after);
            if (open < _size && _text[open] == QLatin1Char('"')) {
                // The title runs to the next quote, wherever that is, and so cannot hold a quote
                // itself.
                const int close = int(_text.indexOf(QLatin1Char('"'), open + 1));
                const int paren = close < 0 ? -1 : skipWhitespace(close + 1);
                if (paren >= 0 && paren < _size && _text[paren] == QLatin1Char(')')) {
                    if (const int end = lineEndAt(paren + 1); end >= 0) {
                        tail.titleStart = open + 1;
                        tail.titleEnd = close;
                        tail.end = end;
                        return true;
                    }
                }
            }
            if (open < _size && _text[open] == QLatin1Char(')')) {
                if (const int end = lineEndAt(open + 1); end >= 0) {
                    tail.titleStart = tail.titleEnd = -1;
                    tail.end = end;
                    return true;
                }
            }
        }
        return false;
    }

    // The answer depends on the "]" alone, so lines that share one get the stored result, a failed
    // match included. Otherwise many "![" lines before a single "]" would each read the same rest
    // again.
    const Tail& tailAt(int bracket)
    {
        if (_tail.bracket == bracket) {
            return _tail;
        }
        Tail tail { .bracket = bracket };
        if (bracket + 1 < _size && _text[bracket + 1] == QLatin1Char('(')) {
            const int source = skipWhitespace(bracket + 2);
            // With the optional "<" first, then without it.
            for (const int srcStart :
                { source < _size && _text[source] == QLatin1Char('<') ? source + 1 : -1, source }) {
                // -1 stands for no "<". The attempt without the bracket is needed for "(<)":
                // nothing is left after the "<", so the "<" itself is the source.
                if (srcStart < 0) {
                    continue;
                }
                // Finds the longest source possible, as it may hold neither whitespace nor ")".
                int runEnd = srcStart;
                while (runEnd < _size && _text[runEnd] != QLatin1Char(')') && !text::isWhitespace(_text[runEnd])) {
                    ++runEnd;
                }
                // The shortest source after which the rest of the line fits. Inside the run only a
                // ">" or a '"' can end it.
                for (int srcEnd = srcStart + 1; srcEnd <= runEnd && !tail.matched; ++srcEnd) {
                    // closeAt can begin only with these two marks while inside the run, so other
                    // ends are skipped; the run's own end is tried regardless. For (a"t") the end
                    // before the first quote fits, giving source a and title t without a blank
                    // between them.
                    if (srcEnd < runEnd && _text[srcEnd] != QLatin1Char('>') && _text[srcEnd] != QLatin1Char('"')) {
                        continue;
                    }
                    if (closeAt(srcEnd, tail)) {
                        tail.matched = true;
                        tail.srcStart = srcStart;
                        tail.srcEnd = srcEnd;
                    }
                }
                if (tail.matched) {
                    break;
                }
            }
        }
        _tail = tail;
        return _tail;
    }

    // Held by reference, so the text must outlive the scanner and stay unchanged while it works.
    const QString& _text;
    const int _size;
    // Lines are tried front to back, so the search for the alternative text's "]" goes on from
    // where the last one ended.
    NoteForwardSearch _bracket { u"]" };
    Tail _tail;
};

} // namespace

const QList<NoteImageShape>& noteImageShapes()
{
    static const QList<NoteImageShape> shapes { NoteImageShape::Rectangle, NoteImageShape::Rounded,
        NoteImageShape::Capsule, NoteImageShape::Circle, NoteImageShape::Diamond };
    return shapes;
}

QString noteImageShapeKey(NoteImageShape shape)
{
    return QLatin1String(noteImageShapeInfo(shape).key);
}

QString noteImageShapeLabel(NoteImageShape shape)
{
    return QString::fromUtf16(noteImageShapeInfo(shape).label);
}

// Matches exactly, case included. A missing or unknown key gives Rectangle, so a shape this code
// does not know is shown unclipped rather than refused.
NoteImageShape noteImageShapeFromKey(const QString& key)
{
    for (const NoteImageShapeInfo& info : kNoteImageShapeInfo) {
        if (key == QLatin1String(info.key)) {
            return info.shape;
        }
    }
    return NoteImageShape::Rectangle;
}

// Takes an optional sign, digits with a point before, between or after them, and an optional
// exponent, or the words "Infinity" and "NaN". Thus ".5", "5." and "1e3" are numbers, while "."
// and "12px" give none.
std::optional<double> parseNoteImageNumber(const QString& input)
{
    const QString text = text::trim(input);
    QStringView rest(text);
    bool negative = false;
    // The sign is taken off here and put back at the end, because std::from_chars refuses a
    // leading "+".
    if (!rest.isEmpty() && (rest[0] == QLatin1Char('+') || rest[0] == QLatin1Char('-'))) {
        negative = rest[0] == QLatin1Char('-');
        rest = rest.mid(1);
    }
    if (rest == QLatin1String("Infinity")) {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    // Compares the text with its sign still on, so "NaN" is accepted but "-NaN" goes on and fails
    // for lack of digits.
    if (text == QLatin1String("NaN")) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    qsizetype i = 0;
    const qsizetype integerDigits = noteImageDigits(rest, i);
    qsizetype fractionDigits = 0;
    if (i < rest.size() && rest[i] == QLatin1Char('.')) {
        ++i;
        fractionDigits = noteImageDigits(rest, i);
    }
    if (integerDigits == 0 && fractionDigits == 0) {
        return std::nullopt;
    }
    const qsizetype mantissaEnd = i;
    qint64 exponent = 0;
    if (i < rest.size() && (rest[i] == QLatin1Char('e') || rest[i] == QLatin1Char('E'))) {
        ++i;
        bool negativeExponent = false;
        if (i < rest.size() && (rest[i] == QLatin1Char('+') || rest[i] == QLatin1Char('-'))) {
            negativeExponent = rest[i] == QLatin1Char('-');
            ++i;
        }
        const qsizetype from = i;
        // An "e" without digits behind it makes the whole input invalid; "1e" is not read as 1.
        if (noteImageDigits(rest, i) == 0) {
            return std::nullopt;
        }
        for (qsizetype d = from; d < i; ++d) {
            // The cap is applied at each digit, so a long exponent cannot overflow. The number is
            // used only to choose between infinity and 0 below, not for the value itself.
            exponent = std::min<qint64>(exponent * 10 + (rest[d].unicode() - u'0'), 1'000'000'000);
        }
        exponent = negativeExponent ? -exponent : exponent;
    }
    // Anything left over, such as a unit, refuses the input instead of being ignored.
    if (i != rest.size()) {
        return std::nullopt;
    }
    // Only ASCII digits, ".", "e" and a sign are left: from_chars rounds them correctly.
    const QByteArray ascii = rest.toLatin1();
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), value);
    // from_chars leaves value untouched here and does not tell too large from too small, so the
    // digits have to decide.
    if (error == std::errc::result_out_of_range) {
        value = noteImageOutOfRange(rest.left(mantissaEnd).toString(), exponent);
    } else if (error != std::errc() || end != ascii.constData() + ascii.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

double clampNoteImageNumber(double value, double lower, double upper)
{
    // NaN compares false with both bounds and would slip through, so it is tested by itself and
    // goes to the upper bound: "w=NaN" reads as kMaxWidthFactor, just as "w=Infinity" does.
    if (std::isnan(value) || value > upper) {
        return upper;
    }
    // -0 orders below 0, so it clamps to a lower bound of 0 (and is never written as "-0").
    if (value < lower || (value == lower && std::signbit(value) && !std::signbit(lower))) {
        return lower;
    }
    return value;
}

// A plain style is written without a title. The radius is not asked for, since a rectangle does
// not use it, and it is therefore lost when a plain block is written.
bool NoteImageStyle::isPlain() const
{
    return shape == NoteImageShape::Rectangle && !crop && widthFactor >= 1.0;
}

NoteImageStyle NoteImageStyle::parse(const std::optional<QString>& title)
{
    if (!title || text::trim(*title).isEmpty()) {
        return kDefaultNoteImageStyle;
    }
    std::optional<QString> shapeValue;
    std::optional<QString> radiusValue;
    std::optional<QString> widthValue;
    std::optional<QString> cropValue;
    // Order does not matter and unknown keys are passed over; when a key comes twice the last one
    // wins, even if its value turns out to be unusable.
    for (const QString& piece : title->split(QLatin1Char(';'))) {
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
        // Skips pieces without "=" and those with nothing before it, such as the empty piece after
        // a final ";".
        if (equals <= 0) {
            continue;
        }
        const QString key = text::trim(piece.left(equals));
        const QString value = text::trim(piece.mid(equals + 1));
        if (key == QLatin1String("shape")) {
            shapeValue = value;
        } else if (key == QLatin1String("r")) {
            radiusValue = value;
        } else if (key == QLatin1String("w")) {
            widthValue = value;
        } else if (key == QLatin1String("crop")) {
            cropValue = value;
        }
    }
    NoteImageStyle style;
    style.shape = noteImageShapeFromKey(shapeValue.value_or(QString()));
    // A value that is no number leaves the default radius, while a number out of range is pulled
    // to the nearest limit. The width below is treated the same way.
    if (const std::optional<double> radius = radiusValue ? parseNoteImageNumber(*radiusValue) : std::nullopt) {
        style.radius = clampNoteImageNumber(*radius, kMinRadius, kMaxRadius);
    }
    if (const std::optional<double> width = widthValue ? parseNoteImageNumber(*widthValue) : std::nullopt) {
        style.widthFactor = clampNoteImageNumber(*width, kMinWidthFactor, kMaxWidthFactor);
    }
    if (cropValue) {
        const QStringList pieces = cropValue->split(QLatin1Char(','));
        double values[4] {};
        bool valid = pieces.size() == 4;
        // Stops at the first piece that is no number; testing valid first also keeps a list of the
        // wrong length from being indexed.
        for (qsizetype i = 0; valid && i < 4; ++i) {
            const std::optional<double> number = parseNoteImageNumber(pieces[i]);
            valid = number.has_value();
            // Clamped before the size is checked, so "-1,0,2,1" becomes 0, 0, 1, 1.
            values[i] = number ? clampNoteImageNumber(*number, 0.0, 1.0) : 0.0;
        }
        const NoteImageCrop crop { values[0], values[1], values[2], values[3] };
        // A crop is taken whole or not at all: one bad side or too small a size drops it, and
        // shape, radius and width stay.
        if (valid && crop.width() >= kMinCropSize && crop.height() >= kMinCropSize) {
            style.crop = crop;
        }
    }
    return style;
}

// Writes the pieces in a fixed order and leaves out those that have no effect. Rounded with radius
// 12 and width factor 0.5 gives "shape=rounded;r=12;w=0.50".
QString NoteImageStyle::encode() const
{
    QStringList pieces { QStringLiteral("shape=") + noteImageShapeKey(shape) };
    // Other shapes do not store their radius, so it reads back as the default for them.
    if (shape == NoteImageShape::Rounded) {
        pieces.append(QStringLiteral("r=") + text::toFixed(radius, 0));
    }
    if (widthFactor < 1.0) {
        // Two decimals are kept, so a factor of 0.333 reads back as 0.33.
        pieces.append(QStringLiteral("w=") + text::toFixed(widthFactor, 2));
    }
    if (crop) {
        // Must keep the order left, top, right, bottom, in which parse fills its four values. With
        // three decimals a side moves by at most about 0.0005.
        pieces.append(QStringLiteral("crop=%1,%2,%3,%4")
                          .arg(text::toFixed(crop->left, 3), text::toFixed(crop->top, 3), text::toFixed(crop->right, 3),
                              text::toFixed(crop->bottom, 3)));
    }
    return pieces.join(QLatin1Char(';'));
}

// An unset field means "keep the present value", so removing the crop needs its own flag;
// clearCrop wins when a new crop is given as well.
NoteImageStyle NoteImageStyle::copyWith(const Changes& changes) const
{
    NoteImageStyle copy = *this;
    copy.shape = changes.shape.value_or(shape);
    copy.radius = changes.radius.value_or(radius);
    copy.widthFactor = changes.widthFactor.value_or(widthFactor);
    if (changes.clearCrop) {
        copy.crop.reset();
    } else if (changes.crop) {
        copy.crop = changes.crop;
    }
    return copy;
}

QString NoteImageBlock::toMarkdown(const NoteImageStyle& newStyle) const
{
    // A source that begins with "<", ends with ">" or holds a '"' would read back shorter when
    // written bare (the brackets are optional and a quote may start a title); between brackets it
    // reads back whole.
    const bool bracketed
        = src.startsWith(QLatin1Char('<')) || src.endsWith(QLatin1Char('>')) || src.contains(QLatin1Char('"'));
    const QString source = bracketed ? QLatin1Char('<') + src + QLatin1Char('>') : src;
    // No title at all is written for a plain style, so a title the line had before disappears.
    // With shape Circle, alt "x" and source "a.png" the result is ![x](a.png "shape=circle").
    if (newStyle.isPlain()) {
        return QStringLiteral("![") + alt + QStringLiteral("](") + source + QLatin1Char(')');
    }
    return QStringLiteral("![") + alt + QStringLiteral("](") + source + QStringLiteral(" \"") + newStyle.encode()
        + QStringLiteral("\")");
}

std::vector<NoteImageBlock> parseNoteImageBlocks(const QString& text, const std::vector<NoteTextRange>& excludedRanges)
{
    // A line is excluded when a range holds it whole: when one of the ranges that start at or
    // before it reaches as far as its end.
    std::vector<NoteTextRange> ranges = excludedRanges;
    std::sort(
        ranges.begin(), ranges.end(), [](const NoteTextRange& a, const NoteTextRange& b) { return a.start < b.start; });
    std::vector<int> reach(ranges.size());
    for (size_t i = 0; i < ranges.size(); ++i) {
        // The furthest end among the ranges up to this one, needed because ranges may nest. With
        // 0..50 and 10..20, a line at 30..40 finds 10..20 as the last range before it, but the
        // reach of 50 still shows it is covered.
        reach[i] = i == 0 ? ranges[i].end : std::max(reach[i - 1], ranges[i].end);
    }
    std::vector<NoteImageBlock> blocks;
    std::vector<int> fences;
    bool fencesKnown = false;
    // lines() returns its own vector with copied strings, so the loop does not depend on the
    // temporary scanner.
    for (NoteImageLineScanner::Line& line : NoteImageLineScanner(text).lines()) {
        // Counts the ranges that start at or before the line; the one at index before - 1 holds
        // their common reach.
        const auto before = std::upper_bound(ranges.begin(), ranges.end(), line.start,
                                [](int start, const NoteTextRange& range) { return start < range.start; })
            - ranges.begin();
        // A range that covers only part of the line does not exclude it.
        if (before > 0 && reach[size_t(before) - 1] >= line.end) {
            continue;
        }
        // The fences are looked up only once a line has passed the ranges, which saves a second
        // walk through notes without images.
        if (!fencesKnown) {
            fences = noteImageFenceStarts(text);
            fencesKnown = true;
        }
        const auto fencesBefore = std::lower_bound(fences.begin(), fences.end(), line.start) - fences.begin();
        // An odd number of fence lines above means a fence is still open. With fences at 0 and 20,
        // a line at 10 has one before it and is skipped; a line at 30 has two and is kept.
        if (fencesBefore % 2 == 1) {
            continue;
        }
        // Blocks are added in text order. start and end are kept so that an edit can replace
        // exactly this stretch of the text.
        blocks.push_back(NoteImageBlock {
            .alt = std::move(line.alt),
            .src = std::move(line.src),
            .style = NoteImageStyle::parse(line.title),
            .start = line.start,
            .end = line.end,
        });
    }
    return blocks;
}

} // namespace kestrine
