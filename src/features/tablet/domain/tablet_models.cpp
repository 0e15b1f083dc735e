#include "features/tablet/domain/tablet_models.h"

#include "core/errors/app_failure.h"
#include "core/json/json_plain_reals.h"
#include "core/text/encoding.h"
#include "core/text/text_util.h"

#include <QByteArrayView>

#include <cmath>
#include <optional>

namespace kestrine {

namespace {

const QString kInkUnsupportedVersion = QStringLiteral("不支持的笔迹版本");
const QString kInkBadWidth = QStringLiteral("无效笔宽");
const QString kInkTooLarge = QStringLiteral("笔迹过大");
const QString kInkBadPoint = QStringLiteral("无效笔迹坐标");

[[noreturn]] void inkWrongKind(const char* what, const Json& value)
{
    throw FormatError(QStringLiteral("%1 should be %2").arg(QLatin1String(what), QLatin1String(value.type_name())));
}

// Whether the JSON reader refuses a number as beyond a double's range (one too small reads as 0).
bool inkNumberOverflows(QByteArrayView token)
{
    // Only an exponent or some 300 digits reach that far.
    if (token.size() < 300 && !token.contains('e') && !token.contains('E')) {
        return false;
    }
    try {
        (void)Json::parse(token.begin(), token.end());
    } catch (const Json::out_of_range&) {
        return true;
    } catch (const Json::exception&) {
    }
    return false;
}

// The file with every number beyond a double's range written as the largest double of its sign, or
// none when it holds no such number. Such a number stands where no value passes the format's checks
// (a header value, a width, a coordinate, a colour), so it fails the check of its place with that
// check's own message instead of failing the JSON reader.
std::optional<QByteArray> inkWithHugeNumbersBounded(const QByteArray& bytes)
{
    static const QByteArray kLargest = QByteArrayLiteral("1.7976931348623157e308");
    QByteArray out;
    bool changed = false;
    bool inString = false;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) {
            continue;
        }
        qsizetype end = i + 1;
        while (end < bytes.size() && QByteArrayView("0123456789+-.eE").contains(bytes[end])) {
            ++end;
        }
        if (inkNumberOverflows(QByteArrayView(bytes).sliced(i, end - i))) {
            out += QByteArrayView(bytes).sliced(copied, i - copied);
            out += c == '-' ? "-" + kLargest : kLargest;
            copied = end;
            changed = true;
        }
        i = end - 1;
    }
    if (!changed) {
        return std::nullopt;
    }
    out += QByteArrayView(bytes).sliced(copied);
    return out;
}

Json inkParse(const QByteArray& bytes)
{
    // Bounded before anything is read: the whole tree of the file is built before its points count.
    if (bytes.size() > InkDrawing::kMaxFileBytes) {
        throw FormatError(kInkTooLarge);
    }
    const std::optional<QString> text = text::decodeUtf8Strict(bytes);
    if (!text) {
        throw FormatError(QStringLiteral("Invalid UTF-8"));
    }
    // The JSON reader would skip a byte order mark; the format has none.
    if (text->startsWith(QChar(0xFEFF))) {
        throw FormatError(QStringLiteral("Unexpected character"));
    }
    try {
        return json::parse(bytes);
    } catch (const FormatError&) {
        const std::optional<QByteArray> bounded = inkWithHugeNumbersBounded(bytes);
        if (!bounded) {
            throw;
        }
        return json::parse(*bounded);
    }
}

// A header value passes only when it is a number equal to `expected` (1.0 equals 1).
bool inkHeaderIs(const Json& root, const char* key, int expected)
{
    const Json* value = json::find(root, key);
    return value && value->is_number() && value->get<double>() == double(expected);
}

double inkReal(const Json& value, const char* what)
{
    if (!value.is_number()) {
        inkWrongKind(what, value);
    }
    return value.get<double>();
}

InkPoint inkReadPoint(const Json& entry)
{
    if (!entry.is_array()) {
        inkWrongKind("a point", entry);
    }
    std::vector<double> values;
    values.reserve(entry.size());
    for (const Json& item : entry) {
        values.push_back(inkReal(item, "a coordinate"));
    }
    if (values.size() != 3) {
        throw FormatError(kInkBadPoint);
    }
    for (double value : values) {
        if (!std::isfinite(value) || value < 0 || value > 1) {
            throw FormatError(kInkBadPoint);
        }
    }
    return InkPoint { values[0], values[1], values[2] };
}

} // namespace

Json InkPoint::toJson() const
{
    return Json::array({ x, y, pressure });
}

Json InkStroke::toJson() const
{
    Json list = Json::array();
    for (const InkPoint& point : points) {
        list.push_back(point.toJson());
    }
    Json object = Json::object();
    object["color"] = color;
    object["width"] = width;
    object["points"] = std::move(list);
    return object;
}

QByteArray InkDrawing::encode() const
{
    Json list = Json::array();
    for (const InkStroke& stroke : strokes) {
        list.push_back(stroke.toJson());
    }
    Json root = Json::object();
    root["formatVersion"] = kFormatVersion;
    root["canvasWidth"] = kCanvasWidth;
    root["canvasHeight"] = kCanvasHeight;
    root["strokes"] = std::move(list);
    return json::dumpPlainReals(root);
}

InkDrawing InkDrawing::decode(const QByteArray& bytes)
{
    const Json root = inkParse(bytes);
    if (!root.is_object()) {
        inkWrongKind("the drawing", root);
    }
    if (!inkHeaderIs(root, "formatVersion", kFormatVersion) || !inkHeaderIs(root, "canvasWidth", kCanvasWidth)
        || !inkHeaderIs(root, "canvasHeight", kCanvasHeight)) {
        throw FormatError(kInkUnsupportedVersion);
    }
    const Json* strokes = json::find(root, "strokes");
    if (!strokes || !strokes->is_array()) {
        inkWrongKind("\"strokes\"", strokes ? *strokes : Json());
    }
    InkDrawing drawing;
    qint64 counted = 0;
    for (const Json& entry : *strokes) {
        if (!entry.is_object()) {
            inkWrongKind("a stroke", entry);
        }
        const Json* width = json::find(entry, "width");
        const double strokeWidth = inkReal(width ? *width : Json(), "\"width\"");
        if (!std::isfinite(strokeWidth) || strokeWidth <= 0 || strokeWidth > kMaxWidth) {
            throw FormatError(kInkBadWidth);
        }
        const Json* points = json::find(entry, "points");
        if (!points || !points->is_array()) {
            inkWrongKind("\"points\"", points ? *points : Json());
        }
        InkStroke stroke;
        stroke.width = strokeWidth;
        stroke.points.reserve(points->size());
        for (const Json& point : *points) {
            // Counted before the entry is looked at, so a malformed extra point is still too many.
            if (++counted > kMaxPoints) {
                throw FormatError(kInkTooLarge);
            }
            stroke.points.push_back(inkReadPoint(point));
        }
        if (stroke.points.empty()) {
            continue;
        }
        const Json* color = json::find(entry, "color");
        if (!color || !color->is_number_integer()) {
            inkWrongKind("\"color\"", color ? *color : Json());
        }
        stroke.color = color->is_number_unsigned() ? qint64(color->get<quint64>()) : color->get<qint64>();
        drawing.strokes.push_back(std::move(stroke));
    }
    return drawing;
}

CapturedPage::CapturedPage(QByteArray original, QByteArray image)
    : CapturedPage(std::move(original), std::move(image), Options {})
{
}

CapturedPage::CapturedPage(QByteArray original, QByteArray image, Options options)
    : original(std::move(original))
    , image(std::move(image))
    , text(std::move(options.text))
    , rawText(std::move(options.rawText))
    , state(std::move(options.state))
    , confidence(options.confidence)
    , requestId(options.requestId ? std::move(*options.requestId) : text::uuidV7())
    , taskId(std::move(options.taskId))
    , originalKey(std::move(options.originalKey))
    , imageKey(std::move(options.imageKey))
{
}

std::optional<qint64> resolveAnchor(const QString& text, const QString& quote, qint64 offset, bool trustOffset)
{
    if (quote.isEmpty()) {
        return std::nullopt;
    }
    // Compared as a room left, never as a sum: a stored offset may be anything up to the top of the range.
    if (trustOffset && offset >= 0 && offset <= text.size() - quote.size()
        && QStringView(text).mid(offset, quote.size()) == quote) {
        return offset;
    }
    const qsizetype first = text.indexOf(quote);
    if (first < 0) {
        return std::nullopt;
    }
    if (text.indexOf(quote, first + 1) >= 0) {
        return std::nullopt;
    }
    return first;
}

} // namespace kestrine
