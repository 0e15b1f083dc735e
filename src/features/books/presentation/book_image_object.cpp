/*
 * Lets the text layout treat a picture as a single character. format() tags it with the object
 * type and its address, and the handler that registerOn() puts on the layout is then asked for its
 * size and its drawing. Both look the address up in the picture store each time, so a new layout
 * sees what has arrived since. availableWidth() gives the limit to which intrinsicSize() scales.
 */
#include "features/books/presentation/book_image_object.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "features/books/presentation/book_chapter_images.h"
#include "features/books/presentation/book_reader_style.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>

namespace kestrine {

namespace {

constexpr double kBookImageFallbackWidth = 320;
constexpr double kBookImageMarkSize = 24;

} // namespace

BookImageObject::BookImageObject(QObject* parent, BookChapterImages* images)
    : QObject(parent)
    , _images(images)
{
}

void BookImageObject::registerOn(QTextDocument* document, BookChapterImages* images)
{
    // The handler is a direct child of the document, which owns it, so finding one there means it
    // is already registered.
    if (document->findChild<BookImageObject*>(QString(), Qt::FindDirectChildrenOnly)) {
        return;
    }
    document->documentLayout()->registerHandler(kObjectType, new BookImageObject(document, images));
}

QTextCharFormat BookImageObject::format(const QString& address)
{
    QTextCharFormat format;
    format.setObjectType(kObjectType);
    format.setProperty(kAddressProperty, address);
    return format;
}

double BookImageObject::availableWidth(QTextDocument* document, int position)
{
    double width = document->textWidth();
    // The text width is -1 until one is set, so a fixed width stands in.
    if (width <= 0) {
        return kBookImageFallbackWidth;
    }
    width -= 2 * document->documentMargin();
    // frameAt and findBlock, not a cursor: a cursor may lay the document out, and this runs inside the layout.
    for (QTextFrame* frame = document->frameAt(position); frame; frame = frame->parentFrame()) {
        const QTextFrameFormat format = frame->frameFormat();
        if (frame == document->rootFrame()) {
            // The document margin was already taken off above, so it is added back here. With text
            // width 400, document margin 4, and root margins of 4 overall and 16 at the sides,
            // this gives 400 - 8 - (32 - 8) = 368.
            width -= format.leftMargin() + format.rightMargin() - 2 * format.margin();
            break;
        }
        width -= format.leftMargin() + format.rightMargin() + 2 * (format.padding() + format.border());
    }
    const QTextBlock block = document->findBlock(position);
    const QTextBlockFormat blockFormat = block.blockFormat();
    int indent = blockFormat.indent();
    if (const QTextList* list = block.textList()) {
        // A list's indent adds to the block's own: at an indent width of 40, a list of indent 1
        // costs its items 40 more.
        indent += list->format().indent();
    }
    width -= blockFormat.leftMargin() + blockFormat.rightMargin() + indent * document->indentWidth();
    // Deep nesting can use up the width; the fallback keeps the scaled size from reaching zero or
    // going negative.
    return width > 1 ? width : kBookImageFallbackWidth;
}

QSizeF BookImageObject::intrinsicSize(QTextDocument* document, int positionInDocument, const QTextFormat& format)
{
    const BookChapterImages::Picture picture
        = _images ? _images->picture(format.stringProperty(kAddressProperty)) : BookChapterImages::Picture {};
    // A picture still loading takes a 1 by 1 spot and draws nothing; a failed one takes the square
    // of its mark.
    if (picture.image.isNull()) {
        return picture.failed ? QSizeF(kBookImageMarkSize, kBookImageMarkSize) : QSizeF(1, 1);
    }
    const double available = availableWidth(document, positionInDocument);
    const QSizeF own = picture.image.deviceIndependentSize();
    // With 400 available, a picture of 800 by 600 becomes 400 by 300, while one of 200 by 100
    // keeps its size.
    return own.width() <= available ? own : QSizeF(available, available * own.height() / own.width());
}

void BookImageObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat& format)
{
    const BookChapterImages::Picture picture
        = _images ? _images->picture(format.stringProperty(kAddressProperty)) : BookChapterImages::Picture {};
    if (!picture.image.isNull()) {
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(rect, picture.image);
        painter->restore();
    } else if (picture.failed) {
        // The painter is shared with the rest of the text, so the font and pen are put back
        // afterwards.
        painter->save();
        painter->setFont(MaterialIcons::font(IconStyle::Filled, int(kBookImageMarkSize)));
        painter->setPen(AppColors::color(AppColors::kIcon));
        painter->drawText(rect, Qt::AlignCenter, QString(QChar(book_reader_style::kIconBrokenImage)));
        painter->restore();
    }
}

} // namespace kestrine
