#pragma once

#include <QObject>
#include <QPointer>
#include <QTextCharFormat>
#include <QTextObjectInterface>

class QTextDocument;

namespace kestrine {

class BookChapterImages;

// Draws the pictures of a chapter inside its document, scaled down to the width of the text
// (never cropped, never enlarged). The size follows what the picture store knows, and the width the
// document's, so a resize or an arriving picture re-lays them out.
class BookImageObject final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
    Q_DISABLE_COPY_MOVE(BookImageObject)

public:
    static constexpr int kObjectType = QTextFormat::UserObject + 0x42;
    static constexpr int kAddressProperty = QTextFormat::UserProperty + 0x4210;

    // Registers the handler on the document's layout (once per document), drawing from `images`.
    static void registerOn(QTextDocument* document, BookChapterImages* images);
    static QTextCharFormat format(const QString& address);

    // The width left for an object at `position`: the text width inside its frames and list indent.
    static double availableWidth(QTextDocument* document, int position);

    QSizeF intrinsicSize(QTextDocument* document, int positionInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int positionInDocument,
        const QTextFormat& format) override;

private:
    BookImageObject(QObject* parent, BookChapterImages* images);

    QPointer<BookChapterImages> _images;
};

} // namespace kestrine
