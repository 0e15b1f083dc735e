#include "features/notes/domain/note_image_style.h"

#include "core/text/text_util.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace kestrine {

namespace {

struct NoteImageShapeInfo {
    NoteImageShape shape;
    const char* key;
    const char16_t* label;
};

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
    const qint64 magnitude = exponent + qint64(integerDigits) - qint64(first) - 1;
    return magnitude >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

const QRegularExpression& noteImageLinePattern()
{
    static const QRegularExpression pattern = [] {
        const QString whitespace = QLatin1String(text::kWhitespaceClass);
        const QString whitespaceChars = whitespace.mid(1, whitespace.size() - 2);
        return QRegularExpression(QStringLiteral("(?:^|(?<=[\\n\\r\\x{2028}\\x{2029}]))[ \\t]*!\\[([^\\]]*)\\]\\(%1*<?"
                                                 "([^)%2]+?)>?%1*(?:\"([^\"]*)\"%1*)?\\)[ \\t]*"
                                                 "(?=[\\n\\r\\x{2028}\\x{2029}]|\\z)")
                                      .arg(whitespace, whitespaceChars));
    }();
    return pattern;
}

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

NoteImageShape noteImageShapeFromKey(const QString& key)
{
    for (const NoteImageShapeInfo& info : kNoteImageShapeInfo) {
        if (key == QLatin1String(info.key)) {
            return info.shape;
        }
    }
    return NoteImageShape::Rectangle;
}

std::optional<double> parseNoteImageNumber(const QString& input)
{
    const QString text = text::trim(input);
    QStringView rest(text);
    bool negative = false;
    if (!rest.isEmpty() && (rest[0] == QLatin1Char('+') || rest[0] == QLatin1Char('-'))) {
        negative = rest[0] == QLatin1Char('-');
        rest = rest.mid(1);
    }
    if (rest == QLatin1String("Infinity")) {
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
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
        if (noteImageDigits(rest, i) == 0) {
            return std::nullopt;
        }
        for (qsizetype d = from; d < i; ++d) {
            exponent = std::min<qint64>(exponent * 10 + (rest[d].unicode() - u'0'), 1'000'000'000);
        }
        exponent = negativeExponent ? -exponent : exponent;
    }
    if (i != rest.size()) {
        return std::nullopt;
    }
    // Only ASCII digits, ".", "e" and a sign are left: from_chars rounds them correctly.
    const QByteArray ascii = rest.toLatin1();
    double value = 0;
    const auto [end, error] = std::from_chars(ascii.constData(), ascii.constData() + ascii.size(), value);
    if (error == std::errc::result_out_of_range) {
        value = noteImageOutOfRange(rest.left(mantissaEnd).toString(), exponent);
    } else if (error != std::errc() || end != ascii.constData() + ascii.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

double clampNoteImageNumber(double value, double lower, double upper)
{
    if (std::isnan(value) || value > upper) {
        return upper;
    }
    // -0 orders below 0, so it clamps to a lower bound of 0 (and is never written as "-0").
    if (value < lower || (value == lower && std::signbit(value) && !std::signbit(lower))) {
        return lower;
    }
    return value;
}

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
    for (const QString& piece : title->split(QLatin1Char(';'))) {
        const qsizetype equals = piece.indexOf(QLatin1Char('='));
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
        for (qsizetype i = 0; valid && i < 4; ++i) {
            const std::optional<double> number = parseNoteImageNumber(pieces[i]);
            valid = number.has_value();
            values[i] = number ? clampNoteImageNumber(*number, 0.0, 1.0) : 0.0;
        }
        const NoteImageCrop crop { values[0], values[1], values[2], values[3] };
        if (valid && crop.width() >= kMinCropSize && crop.height() >= kMinCropSize) {
            style.crop = crop;
        }
    }
    return style;
}

QString NoteImageStyle::encode() const
{
    QStringList pieces { QStringLiteral("shape=") + noteImageShapeKey(shape) };
    if (shape == NoteImageShape::Rounded) {
        pieces.append(QStringLiteral("r=") + text::toFixed(radius, 0));
    }
    if (widthFactor < 1.0) {
        pieces.append(QStringLiteral("w=") + text::toFixed(widthFactor, 2));
    }
    if (crop) {
        pieces.append(QStringLiteral("crop=%1,%2,%3,%4")
                          .arg(text::toFixed(crop->left, 3), text::toFixed(crop->top, 3), text::toFixed(crop->right, 3),
                              text::toFixed(crop->bottom, 3)));
    }
    return pieces.join(QLatin1Char(';'));
}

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
    if (newStyle.isPlain()) {
        return QStringLiteral("![%1](%2)").arg(alt, src);
    }
    return QStringLiteral("![%1](%2 \"%3\")").arg(alt, src, newStyle.encode());
}

std::vector<NoteImageBlock> parseNoteImageBlocks(const QString& text, const std::vector<NoteTextRange>& excludedRanges)
{
    std::vector<NoteImageBlock> blocks;
    std::vector<int> fences;
    bool fencesKnown = false;
    QRegularExpressionMatchIterator it = noteImageLinePattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const int start = int(match.capturedStart(0));
        const int end = int(match.capturedEnd(0));
        const bool excluded = std::any_of(excludedRanges.begin(), excludedRanges.end(),
            [&](const NoteTextRange& range) { return start >= range.start && end <= range.end; });
        if (excluded) {
            continue;
        }
        if (!fencesKnown) {
            fences = noteImageFenceStarts(text);
            fencesKnown = true;
        }
        const auto fencesBefore = std::lower_bound(fences.begin(), fences.end(), start) - fences.begin();
        if (fencesBefore % 2 == 1) {
            continue;
        }
        const std::optional<QString> title
            = match.capturedStart(3) >= 0 ? std::optional<QString>(match.captured(3)) : std::nullopt;
        blocks.push_back(NoteImageBlock {
            .alt = match.captured(1),
            .src = match.captured(2),
            .style = NoteImageStyle::parse(title),
            .start = start,
            .end = end,
        });
    }
    return blocks;
}

} // namespace kestrine
