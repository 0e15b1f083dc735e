/*
 * Lets a text document lay out and paint note images as inline objects. The formats built here
 * carry source, style and card flag as properties; Qt finds the handler by object type, asks
 * intrinsicSize for room and then calls drawObject with the resulting rectangle. Both take the
 * picture from the shared image store, so a changed picture needs a new layout as well as a
 * repaint. Card painting and buttonAt use one geometry function, which keeps the clickable areas
 * on the drawn ones.
 */
#include "features/notes/presentation/widgets/note_image_object.h"

#include "core/design_system/icons/material_icons.h"
#include "features/notes/domain/note_image_geometry.h"
#include "features/notes/presentation/widgets/note_image_painting.h"
#include "features/notes/presentation/widgets/note_preview_images.h"
#include "features/notes/presentation/widgets/note_preview_style.h"
#include "shared/markdown/markdown_formats.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>

namespace kestrine {

namespace {

namespace style = note_preview_style;

const QString kNoteImageCroppedChip = QStringLiteral("已裁剪");

// Rectangles share the coordinates of the card rectangle passed in; chips run from left to right.
struct NoteImageCardGeometry {
    QRectF header;
    QRectF view;
    QRectF edit;
    QRectF remove;
    QRectF picture;
    QList<std::pair<QRectF, QString>> chips;
};

// Chips are measured and drawn with this font. Using another in one of the two places would make
// labels miss their pills.
QFont noteImageChipFont()
{
    QFont font = noteImageMessageFont();
    font.setPixelSize(style::kImageChipTextSize);
    return font;
}

NoteImageStyle noteImageStyleOf(const QTextFormat& format)
{
    return NoteImageStyle::parse(format.stringProperty(kNoteImageStyleProperty));
}

// Places the header from the right edge inward: remove, edit, view, then the chips. The vertical
// sums must match intrinsicSize. Say the padding is 10, the header 30 and the content 200: the
// card is 20 + 30 + 4 + 200 = 254 high, the picture starts at 44 and gets 254 - 10 - 44 = 200.
NoteImageCardGeometry noteImageCardGeometry(const QRectF& rect, const NoteImageStyle& imageStyle)
{
    NoteImageCardGeometry g;
    const double pad = style::kImageCardPadding;
    g.header = QRectF(rect.left() + pad, rect.top() + pad, rect.width() - 2 * pad, style::kImageHeaderHeight);
    const double button = style::kImageButtonSize;
    const double buttonTop = g.header.center().y() - button / 2;
    g.remove = QRectF(g.header.right() - button, buttonTop, button, button);
    g.edit = g.remove.translated(-button - 2, 0);
    g.view = g.edit.translated(-button - 2, 0);
    QStringList chips;
    if (imageStyle.crop) {
        chips.append(kNoteImageCroppedChip);
    }
    // A full-width image gets no percentage chip.
    if (imageStyle.widthFactor < 1) {
        chips.append(QString::number(noteImageWidthPercent(imageStyle.widthFactor)) + QLatin1Char('%'));
    }
    const QFontMetricsF metrics(noteImageChipFont());
    double right = g.view.left() - 6;
    // Walks backwards because each chip's right edge depends on the one after it; prepending
    // restores reading order. With right at 400 and a label 28 wide, the chip spans 360 to 400 and
    // the next one ends at 356.
    for (qsizetype i = chips.size() - 1; i >= 0; --i) {
        const double width = metrics.horizontalAdvance(chips[i]) + 12;
        const QRectF chip(right - width, g.header.center().y() - 10, width, 20);
        g.chips.prepend({ chip, chips[i] });
        right = chip.left() - 4;
    }
    const double top = g.header.bottom() + 4;
    // A rectangle too short for the header gives an empty picture area instead of a negative
    // height.
    g.picture = QRectF(rect.left() + pad, top, rect.width() - 2 * pad, std::max(0.0, rect.bottom() - pad - top));
    return g;
}

// Leaves its font and pen set on the painter, so text drawn afterwards has to choose its own.
void noteImageDrawIcon(QPainter& painter, const QRectF& box, char16_t glyph, int size, const QColor& color)
{
    painter.setFont(MaterialIcons::font(IconStyle::Filled, size));
    painter.setPen(color);
    painter.drawText(box, Qt::AlignCenter, QString(QChar(glyph)));
}

} // namespace

NoteImageObject::NoteImageObject(QObject* parent, NotePreviewImages* images)
    : QObject(parent)
    , _images(images)
{
}

// The handler is a child of the document and dies with it. A second call returns early, so the
// image store of the first call stays in use.
void NoteImageObject::registerOn(QTextDocument* document, NotePreviewImages* images)
{
    if (of(document)) {
        return;
    }
    auto* handler = new NoteImageObject(document, images);
    handler->setObjectName(QStringLiteral("noteImageObject"));
    document->documentLayout()->registerHandler(kObjectType, handler);
}

// Finds the handler by type and object name among the document's direct children; null before
// registerOn.
NoteImageObject* NoteImageObject::of(QTextDocument* document)
{
    return document->findChild<NoteImageObject*>(QStringLiteral("noteImageObject"), Qt::FindDirectChildrenOnly);
}

// The style travels as encoded text and is parsed again for sizing, painting and hit testing.
QTextCharFormat NoteImageObject::cardFormat(const NoteImageBlock& block, int pieceIndex)
{
    QTextCharFormat format;
    format.setObjectType(kObjectType);
    format.setProperty(kNoteImageSourceProperty, block.src);
    format.setProperty(kNoteImageStyleProperty, block.style.encode());
    format.setProperty(kNoteImageCardProperty, true);
    format.setProperty(kNoteImagePieceProperty, pieceIndex);
    format.setProperty(kMarkdownSourceProperty, block.alt);
    return format;
}

// Sets neither style nor piece index, so readers must check the card flag before using those.
QTextCharFormat NoteImageObject::inlineFormat(const QString& source, const QString& alt)
{
    QTextCharFormat format;
    format.setObjectType(kObjectType);
    format.setProperty(kNoteImageSourceProperty, source);
    format.setProperty(kNoteImageCardProperty, false);
    format.setProperty(kMarkdownSourceProperty, alt);
    return format;
}

// Takes off the document margin and then the margins, border and padding of the enclosing frames.
// A text width of 400 with margin 4 leaves 392; a frame with left margin 10, border 1 and padding
// 5 takes 10 + 12, leaving 370. The root frame is skipped because its margin is the document
// margin. An unset width, or nothing left over, gives the fallback, so the result stays positive.
double NoteImageObject::availableWidth(QTextDocument* document, int position)
{
    double width = document->textWidth();
    if (width <= 0) {
        return style::kImageFallbackWidth;
    }
    width -= 2 * document->documentMargin();
    // frameAt, not a cursor: a cursor may lay the document out, and this runs inside the layout.
    for (QTextFrame* frame = document->frameAt(position); frame && frame != document->rootFrame();
         frame = frame->parentFrame()) {
        const QTextFrameFormat format = frame->frameFormat();
        width -= format.leftMargin() + format.rightMargin() + 2 * (format.border() + format.padding());
    }
    return width > 0 ? width : style::kImageFallbackWidth;
}

// A card fills the available width whatever its width factor; the style changes just its height.
QSizeF NoteImageObject::intrinsicSize(QTextDocument* document, int positionInDocument, const QTextFormat& format)
{
    const double available = availableWidth(document, positionInDocument);
    const QString source = format.stringProperty(kNoteImageSourceProperty);
    if (format.boolProperty(kNoteImageCardProperty)) {
        const NoteImageStyle imageStyle = noteImageStyleOf(format);
        // The store is held by a QPointer; once it is gone, an empty picture takes the message
        // path.
        const NoteImagePicture picture
            = _images ? _images->picture(source, imageStyle.crop.has_value()) : NoteImagePicture {};
        const double inner = available - 2 * style::kImageCardPadding;
        const QSizeF content = noteImageContentSize(inner, imageStyle, picture);
        return QSizeF(available, 2 * style::kImageCardPadding + style::kImageHeaderHeight + 4 + content.height());
    }
    const NoteImagePicture picture = _images ? _images->picture(source, false) : NoteImagePicture {};
    if (picture.image.isNull()) {
        return noteImageContentSize(available, kDefaultNoteImageStyle, picture);
    }
    const QSizeF own = picture.image.deviceIndependentSize();
    // Small pictures are not enlarged. With 600 available, 1200 by 600 becomes 600 by 300, while
    // 100 by 50 stays.
    return own.width() <= available ? own : QSizeF(available, available * own.height() / own.width());
}

void NoteImageObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* /*document*/,
    int /*positionInDocument*/, const QTextFormat& format)
{
    const QString source = format.stringProperty(kNoteImageSourceProperty);
    if (!format.boolProperty(kNoteImageCardProperty)) {
        const NoteImagePicture picture = _images ? _images->picture(source, false) : NoteImagePicture {};
        paintNoteImageContent(*painter, rect, kDefaultNoteImageStyle, picture);
        return;
    }
    const NoteImageStyle imageStyle = noteImageStyleOf(format);
    const NoteImagePicture picture
        = _images ? _images->picture(source, imageStyle.crop.has_value()) : NoteImagePicture {};
    const NoteImageCardGeometry g = noteImageCardGeometry(rect, imageStyle);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor::fromRgba(style::kImageCardBorder), 1));
    painter->setBrush(QColor::fromRgba(style::kImageCardGround));
    // The half pixel inset keeps the 1 pixel border, which is centered on its path, inside the
    // rectangle.
    painter->drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), style::kImageCardRadius, style::kImageCardRadius);
    const QColor muted = QColor::fromRgba(style::kImageMuted);
    noteImageDrawIcon(*painter, QRectF(g.header.left(), g.header.top(), style::kImageIconSize + 4, g.header.height()),
        style::kIconImage, style::kImageIconSize, muted);
    // Set after the icon, whose drawing switched the painter to the icon font.
    painter->setFont(noteImageChipFont());
    for (const auto& [chip, label] : g.chips) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor::fromRgba(style::kImageChipGround));
        painter->drawRoundedRect(chip, chip.height() / 2, chip.height() / 2);
        painter->setPen(muted);
        painter->drawText(chip, Qt::AlignCenter, label);
    }
    noteImageDrawIcon(*painter, g.view, style::kIconZoom, 18, muted);
    noteImageDrawIcon(*painter, g.edit, style::kIconTune, 18, muted);
    noteImageDrawIcon(*painter, g.remove, style::kIconDelete, 18, muted);
    painter->restore();
    // g.picture is as wide as the inner width used in intrinsicSize, so the content comes out at
    // the size that was reserved.
    paintNoteImageContent(*painter, g.picture, imageStyle, picture);
}

// Expects the rectangle the card was drawn in. Chips and gaps between buttons give None, while
// Picture covers the whole area below the header, including the space beside a narrower image.
NoteImageObject::Button NoteImageObject::buttonAt(const QRectF& rect, const QTextFormat& format, QPointF point) const
{
    if (!format.boolProperty(kNoteImageCardProperty) || !rect.contains(point)) {
        return Button::None;
    }
    const NoteImageCardGeometry g = noteImageCardGeometry(rect, noteImageStyleOf(format));
    if (g.view.contains(point)) {
        return Button::View;
    }
    if (g.edit.contains(point)) {
        return Button::Edit;
    }
    if (g.remove.contains(point)) {
        return Button::Delete;
    }
    if (g.picture.contains(point)) {
        return Button::Picture;
    }
    return Button::None;
}

} // namespace kestrine
