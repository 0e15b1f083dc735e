#pragma once

// Value types of ink notes and page capture, the ink vector file format and the one rule that
// finds a quoted passage in a document's text. Nothing here knows the database or the screen.

#include "core/json/json.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace kestrine {

// One pen sample; each value is a fraction from 0 to 1 (x of the canvas width, y of its height).
struct InkPoint {
    double x = 0;
    double y = 0;
    double pressure = 0;

    // [x, y, pressure], each written as a real.
    Json toJson() const;
    bool operator==(const InkPoint&) const = default;
};

// One stroke: its colour as 32-bit ARGB (only the low 32 bits are painted), its nominal width in
// thousandths of the canvas width (0 < width <= 30 once stored), and its samples in order.
struct InkStroke {
    qint64 color = 0;
    double width = 0;
    std::vector<InkPoint> points;

    Json toJson() const;
    bool operator==(const InkStroke&) const = default;
};

// A handwritten drawing on a canvas of 1000 x 650 units: its strokes, first drawn first.
//
// The vector file is one compact JSON object, keys in the order "formatVersion" (1), "canvasWidth"
// (1000), "canvasHeight" (650), "strokes"; each stroke {"color", "width", "points": [[x, y, p]...]}.
// The header values and colours are written as integers, widths and point values as reals that
// always carry a fraction or exponent.
struct InkDrawing {
    static constexpr int kFormatVersion = 1;
    static constexpr int kCanvasWidth = 1000;
    static constexpr int kCanvasHeight = 650;
    static constexpr double kMaxWidth = 30;
    static constexpr qint64 kMaxPoints = 50'000;
    // The largest file read: what this writer makes of kMaxPoints points is well below it. A larger
    // file fails with "笔迹过大" before any of it is parsed.
    static constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

    std::vector<InkStroke> strokes;

    // The file's bytes. Checks nothing; a value that is not finite cannot be written and fails
    // with a FormatError.
    QByteArray encode() const;
    // Reads a file, checking its size, then version, widths, the point count and coordinates in that
    // order; the first failure is a FormatError ("笔迹过大", "不支持的笔迹版本", "无效笔宽", "笔迹过大",
    // "无效笔迹坐标", or a description of a value of the wrong kind). A number beyond a double's
    // range fails the check of its place like any other value out of bounds. Strokes without points
    // are dropped unread.
    static InkDrawing decode(const QByteArray& bytes);

    bool operator==(const InkDrawing&) const = default;
};

// One photographed page of a capture draft. Changed in place: the draft store fills the two keys
// when it first stores the bytes, the capture page changes the text and replaces the image.
struct CapturedPage {
    // The named options of a page; what is left out takes its default.
    struct Options {
        QString text;
        QString rawText;
        QString state = QStringLiteral("draft");
        std::optional<double> confidence;
        // A new time-ordered UUID when none is given.
        std::optional<QString> requestId;
        std::optional<QString> taskId;
        std::optional<QString> originalKey;
        std::optional<QString> imageKey;
    };

    CapturedPage(QByteArray original, QByteArray image);
    CapturedPage(QByteArray original, QByteArray image, Options options);

    // The photo as picked (stored as a "jpg" asset) and the cropped page (PNG, a "png" asset).
    QByteArray original;
    QByteArray image;
    // The learner's transcript and the raw result of a transcription service kept beside it.
    QString text;
    QString rawText;
    // "draft" is the only state this application writes.
    QString state;
    std::optional<double> confidence;
    QString requestId;
    std::optional<QString> taskId;
    std::optional<QString> originalKey;
    std::optional<QString> imageKey;
};

// Where `quote` starts in `text`: at `offset` when the caller trusts it and the text there is the
// quote code unit by code unit; otherwise at the quote's only occurrence (overlapping occurrences
// count). An empty quote, or one found nowhere or more than once, gives none.
std::optional<qint64> resolveAnchor(const QString& text, const QString& quote, qint64 offset, bool trustOffset = true);

} // namespace kestrine
