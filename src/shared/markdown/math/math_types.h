#pragma once

#include <QColor>
#include <QImage>
#include <QMetaType>
#include <QString>

namespace kestrine {

// A formula to typeset and the look to draw it in: `em` is the formula's em in logical pixels,
// `xHeight` the x-height of the surrounding text font (as QFontMetrics gives it).
struct MathRequest {
    QString tex;
    bool display = false;
    qreal em = 16;
    int xHeight = 8;
    QColor color;
    qreal devicePixelRatio = 1;
};

// A typeset formula: its post-processed SVG (empty with an error), or an error. With `asSource` the
// error is a sentence of ours and the formula is shown as its source (one the engine failed on or
// the worker stopped: see MathWorker); without, the error is shown in the formula's place.
struct MathSvg {
    QString svg;
    QString error;
    bool asSource = false;
};

// A formula drawn for one look. The image's device pixel ratio is set; `baseline` is the distance in
// logical pixels from the image's top to the formula's baseline. An error is shown in its place, or,
// with `asSource`, beside the formula's source (see MathSvg).
struct MathPicture {
    QImage image;
    qreal baseline = 0;
    QString error;
    bool asSource = false;
    bool isError() const { return !error.isEmpty(); }
};

} // namespace kestrine

Q_DECLARE_METATYPE(kestrine::MathPicture)
