/*
 * Sizes and paints formulas for a document's layout. Registration attaches one handler to the
 * layout, which then asks it for each object's size and calls it to paint. The handler keeps no
 * state: size, picture name and baseline are read from the object's format, and the picture from
 * the document's resources.
 */
#include "shared/markdown/markdown_math_object.h"

#include "shared/markdown/markdown_formats.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>

namespace kestrine {

void MarkdownMathObject::registerOn(QTextDocument* document)
{
    // The handler is the document's direct child, so finding one means it is registered, and the
    // document deletes it.
    if (document->findChild<MarkdownMathObject*>(QString(), Qt::FindDirectChildrenOnly)) {
        return;
    }
    document->documentLayout()->registerHandler(kObjectType, new MarkdownMathObject(document));
}

QSizeF MarkdownMathObject::intrinsicSize(QTextDocument*, int, const QTextFormat& format)
{
    return { format.doubleProperty(QTextFormat::ImageWidth), format.doubleProperty(QTextFormat::ImageHeight) };
}

void MarkdownMathObject::drawObject(
    QPainter* painter, const QRectF& rect, QTextDocument* document, int positionInDocument, const QTextFormat& format)
{
    const QImage picture
        = document->resource(QTextDocument::ImageResource, QUrl(format.stringProperty(QTextFormat::ImageName)))
              .value<QImage>();
    if (picture.isNull()) {
        return;
    }
    qreal top = rect.top();
    const QTextBlock block = document->findBlock(positionInDocument);
    if (const QTextLayout* layout = block.layout()) {
        const QTextLine line = layout->lineForTextPosition(positionInDocument - block.position());
        if (line.isValid()) {
            // Qt centred the object in the line: find the line's top, then its baseline.
            const qreal lineTop = rect.top() - (line.height() - rect.height()) / 2;
            top = lineTop + line.ascent() - format.doubleProperty(kMarkdownMathBaselineProperty);
        }
    }
    painter->drawImage(QRectF(rect.left(), top, rect.width(), rect.height()), picture);
}

} // namespace kestrine
