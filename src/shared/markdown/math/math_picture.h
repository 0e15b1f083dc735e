#pragma once

#include "shared/markdown/math/math_types.h"

namespace kestrine {

// The most device pixels one formula picture may have: a crafted formula (a huge \rule, say) is drawn
// at a lower resolution instead of allocating without bound.
inline constexpr qint64 kMathPictureMaxPixels = 4 * 1024 * 1024;
inline constexpr int kMathPictureMaxSide = 16384;

// Draws a formula's SVG (as MathJax made it) for one look. The picture is padded above or below so that, placed
// inline with vertical alignment "middle" in a char format whose font has the x-height of
// `request.xHeight`, the formula's baseline lands on the text's baseline: Qt then puts the object's
// ascent at (height + xHeight / 2) / 2.
// An error gives a picture carrying only the error.
MathPicture drawMathPicture(const MathSvg& svg, const MathRequest& request);

} // namespace kestrine
