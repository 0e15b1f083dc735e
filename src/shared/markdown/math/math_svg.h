#pragma once

#include <QColor>
#include <QString>

namespace kestrine {

// MathJax's SVG made drawable by QtSvg, which speaks SVG Tiny: nested <svg> elements (stretchy
// delimiters, braces) become transformed groups, table and frame lines get the stroke width that
// MathJax's style sheet would give them, and `currentColor` becomes the text colour. The outer
// element's size in ex units and its CSS are dropped; callers size the picture from the view box.
QString prepareMathSvg(const QString& svg, const QColor& color);

} // namespace kestrine
