#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace kestrine {

// The look of an image line, carried in its markdown title ("shape=rounded;r=12;w=0.50;crop=…").
enum class NoteImageShape { Rectangle, Rounded, Capsule, Circle, Diamond };

// Every shape, in the order of the style sheet's choices.
const QList<NoteImageShape>& noteImageShapes();
// The word written in the style text ("rectangle", …).
QString noteImageShapeKey(NoteImageShape shape);
// The label of the style sheet ("直角", …).
QString noteImageShapeLabel(NoteImageShape shape);
// The shape whose key is exactly `key`; Rectangle for anything else.
NoteImageShape noteImageShapeFromKey(const QString& key);

// The kept part of an image, as fractions of its width and height.
struct NoteImageCrop {
    double left = 0;
    double top = 0;
    double right = 1;
    double bottom = 1;

    double width() const { return right - left; }
    double height() const { return bottom - top; }
    bool operator==(const NoteImageCrop&) const = default;
};

class NoteImageStyle final {
public:
    static constexpr double kDefaultRadius = 12.0;
    static constexpr double kMinRadius = 0.0;
    static constexpr double kMaxRadius = 64.0;
    static constexpr double kMinWidthFactor = 0.3;
    static constexpr double kMaxWidthFactor = 1.0;
    static constexpr double kMinCropSize = 0.05;

    NoteImageShape shape = NoteImageShape::Rectangle;
    double radius = kDefaultRadius;
    double widthFactor = 1.0;
    std::optional<NoteImageCrop> crop;

    // Rectangle, no crop, the full width: never written into a line.
    bool isPlain() const;

    // Reads a title; never fails (every malformed value falls back to its key's default).
    static NoteImageStyle parse(const std::optional<QString>& title);
    // The style text: "shape=…" always, then "r=", "w=" and "crop=" where they apply.
    QString encode() const;

    struct Changes {
        std::optional<NoteImageShape> shape {};
        std::optional<double> radius {};
        std::optional<double> widthFactor {};
        std::optional<NoteImageCrop> crop {};
        bool clearCrop = false;
    };
    NoteImageStyle copyWith(const Changes& changes) const;

    bool operator==(const NoteImageStyle&) const = default;
};

// The default style (rectangle, radius 12, full width, no crop).
inline const NoteImageStyle kDefaultNoteImageStyle {};

// Reads a decimal number the way the style text writes it: optional blanks around it, an optional
// sign, digits with an optional point and fraction, an optional exponent; also "NaN" and
// "Infinity" with an optional sign. None for anything else.
std::optional<double> parseNoteImageNumber(const QString& text);
// Clamps with NaN above every number.
double clampNoteImageNumber(double value, double lower, double upper);

// One image line of a note.
struct NoteImageBlock {
    QString alt {};
    QString src {};
    NoteImageStyle style {};
    int start = 0;
    int end = 0;

    // The complete line for `style`, without a line break.
    QString toMarkdown(const NoteImageStyle& style) const;
    bool operator==(const NoteImageBlock&) const = default;
};

struct NoteTextRange {
    int start = 0;
    int end = 0;
};

// Every image line of `text` in text order, skipping lines wholly inside an excluded range and
// lines inside fenced code.
std::vector<NoteImageBlock> parseNoteImageBlocks(
    const QString& text, const std::vector<NoteTextRange>& excludedRanges = {});

} // namespace kestrine
