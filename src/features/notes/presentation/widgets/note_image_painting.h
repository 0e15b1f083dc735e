#pragma once

#include "features/notes/domain/note_image_style.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <optional>

class QPainter;

namespace kestrine {

// What is known of one image when it is drawn.
struct NoteImagePicture {
    QImage image;
    // The message shown instead ("[图片文件不存在]", …); empty while the image is loading or shown.
    QString message;
    // The pixel size that crops are measured in (from the image's own bytes); none while unknown.
    std::optional<QSize> cropPixels;
    // Web pictures are never cropped.
    bool webSource = false;
};

// The size of a styled picture at an available width (the block is available × widthFactor wide):
// the crop box when the crop applies, else the picture at the block's width with its own aspect;
// a message (or a picture still loading) takes one line of message text.
QSizeF noteImageContentSize(double availableWidth, const NoteImageStyle& style, const NoteImagePicture& picture);

// Draws the styled picture centred in `area` (as wide as the available width).
void paintNoteImageContent(
    QPainter& painter, const QRectF& area, const NoteImageStyle& style, const NoteImagePicture& picture);

// The message font and colour of an image that cannot be shown.
QFont noteImageMessageFont();

} // namespace kestrine
