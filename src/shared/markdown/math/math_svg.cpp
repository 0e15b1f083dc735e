/*
 * Rewrites an SVG in one streaming pass, copying the reader's tokens to the writer and changing
 * only start elements. The outermost <svg> is written anew with just its namespace and view box,
 * inner ones become groups whose transform is worked out from their attributes, and other elements
 * keep their plain attributes with the colour filled in. Each start element read writes exactly
 * one, so end elements are closed without tracking names. Comments and other tokens are dropped.
 */
#include "shared/markdown/math/math_svg.h"

#include <QList>
#include <QRectF>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace kestrine {

namespace {

// MathJax's style sheet draws table rules, frames and dashed lines this wide (1/1000 em).
constexpr QLatin1StringView kMathSvgRuleWidth("70");
// A single number is used for the dash and the gap alike.
constexpr QLatin1StringView kMathSvgDash("140");
// Dashes of length zero show only through their round caps, as dots as wide as the stroke.
constexpr QLatin1StringView kMathSvgDot("0,140");

// Wants exactly four numbers: "0 -750 500 1000" is x 0, y -750, width 500, height 1000. Anything
// else gives an empty rectangle, which callers take as "no view box".
QRectF mathSvgParseViewBox(QStringView text)
{
    const QList<QStringView> parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 4) {
        return {};
    }
    bool ok[4] = {};
    const QRectF box(
        parts[0].toDouble(&ok[0]), parts[1].toDouble(&ok[1]), parts[2].toDouble(&ok[2]), parts[3].toDouble(&ok[3]));
    return (ok[0] && ok[1] && ok[2] && ok[3]) ? box : QRectF();
}

// The whole value must be a number, so a missing attribute and one with a unit ("2ex") both give
// the fallback.
double mathSvgNumber(const QXmlStreamAttributes& attributes, QLatin1StringView name, double fallback)
{
    bool ok = false;
    const double value = attributes.value(name).toDouble(&ok);
    return ok ? value : fallback;
}

// The transform that places a nested viewport like the <svg> it replaces (preserveAspectRatio
// "xMidYMid meet" unless it says "none"; MathJax's "xMinYMid"/"xMaxYMid" forms align left or right).
QString mathSvgNestedTransform(const QXmlStreamAttributes& attributes)
{
    const QRectF box = mathSvgParseViewBox(attributes.value(QLatin1StringView("viewBox")));
    const double x = mathSvgNumber(attributes, QLatin1StringView("x"), 0);
    const double y = mathSvgNumber(attributes, QLatin1StringView("y"), 0);
    // Without a usable view box there is nothing to scale by, and dividing by its size below would
    // fail; only the offset is kept.
    if (box.isEmpty()) {
        return QStringLiteral("translate(%1,%2)").arg(x).arg(y);
    }
    const double width = mathSvgNumber(attributes, QLatin1StringView("width"), box.width());
    const double height = mathSvgNumber(attributes, QLatin1StringView("height"), box.height());
    const QStringView aspect = attributes.value(QLatin1StringView("preserveAspectRatio"));
    double sx = width / box.width();
    double sy = height / box.height();
    double tx = x;
    double ty = y;
    if (aspect != QLatin1StringView("none")) {
        // The smaller scale lets the whole box fit. A 500 by 400 box in a 1000 by 400 viewport has
        // scales 2 and 1, so 1 is used and 500 is spare across: "xMin" moves it by 0, the middle
        // by 250, "xMax" by 500.
        const double s = std::min(sx, sy);
        sx = sy = s;
        const double spareX = width - box.width() * s;
        if (aspect.startsWith(QLatin1StringView("xMax"))) {
            tx += spareX;
        } else if (!aspect.startsWith(QLatin1StringView("xMin"))) {
            tx += spareX / 2;
        }
        ty += (height - box.height() * s) / 2;
    }
    // The scale is applied before the translation, so the box's origin is taken off in scaled
    // units: x = 100 at scale 2 takes off 200, and the box's corner lands on the viewport's.
    tx -= box.x() * sx;
    ty -= box.y() * sy;
    return QStringLiteral("translate(%1,%2) scale(%3,%4)").arg(tx).arg(ty).arg(sx).arg(sy);
}

QString mathSvgColored(QStringView value, const QString& color)
{
    return value == QLatin1StringView("currentColor") ? color : value.toString();
}

} // namespace

QString prepareMathSvg(const QString& svg, const QColor& color)
{
    // The form is "#rrggbb", so the colour's alpha is not carried into the SVG.
    const QString colorName = color.name(QColor::HexRgb);
    QString out;
    QXmlStreamReader reader(svg);
    QXmlStreamWriter writer(&out);
    bool rootWritten = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QXmlStreamAttributes attributes = reader.attributes();
            const bool isSvg = reader.name() == QLatin1StringView("svg");
            if (isSvg && !rootWritten) {
                rootWritten = true;
                writer.writeStartElement(QStringLiteral("svg"));
                writer.writeDefaultNamespace(QStringLiteral("http://www.w3.org/2000/svg"));
                writer.writeAttribute(
                    QStringLiteral("viewBox"), attributes.value(QLatin1StringView("viewBox")).toString());
                break;
            }
            if (isSvg) {
                writer.writeStartElement(QStringLiteral("g"));
                writer.writeAttribute(QStringLiteral("transform"), mathSvgNestedTransform(attributes));
                break;
            }
            writer.writeStartElement(reader.name().toString());
            bool hasStrokeWidth = false;
            for (const QXmlStreamAttribute& attribute : attributes) {
                const QStringView name = attribute.name();
                if (name == QLatin1StringView("stroke-width")) {
                    hasStrokeWidth = true;
                }
                // Names are written without their prefix, so a namespaced attribute such as
                // xlink:href would turn into a different, plain one; it is left out.
                if (attribute.namespaceUri().isEmpty()) {
                    writer.writeAttribute(name.toString(), mathSvgColored(attribute.value(), colorName));
                }
            }
            const bool isRule = attributes.hasAttribute(QLatin1StringView("data-line"))
                || attributes.hasAttribute(QLatin1StringView("data-frame"));
            // A line that brings its own stroke width is left as it came, without the fill and
            // dash settings too.
            if (isRule && !hasStrokeWidth) {
                writer.writeAttribute(QStringLiteral("stroke-width"), kMathSvgRuleWidth);
                // Without this a closed frame would be filled with the inherited colour and cover
                // what it surrounds.
                writer.writeAttribute(QStringLiteral("fill"), QStringLiteral("none"));
                const QStringView cls = attributes.value(QLatin1StringView("class"));
                if (cls.contains(QLatin1StringView("mjx-dashed"))) {
                    writer.writeAttribute(QStringLiteral("stroke-dasharray"), kMathSvgDash);
                } else if (cls.contains(QLatin1StringView("mjx-dotted"))) {
                    writer.writeAttribute(QStringLiteral("stroke-dasharray"), kMathSvgDot);
                    writer.writeAttribute(QStringLiteral("stroke-linecap"), QStringLiteral("round"));
                }
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            writer.writeCharacters(reader.text().toString());
            break;
        default:
            break;
        }
    }
    // Malformed or empty input ends the loop with an error. Half-written output is discarded, and
    // drawMathPicture() then reports the formula as not displayable.
    if (reader.hasError()) {
        return {};
    }
    return out;
}

} // namespace kestrine
