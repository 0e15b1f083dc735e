#pragma once

#include <QHash>
#include <QObject>
#include <QTextObjectInterface>

#include <memory>

class QTextDocument;

namespace kestrine {

// Draws a learning-marker block inside the edit field as one inline card: a bordered box with the
// link's label as its title, a round close control and the block's text below. The card takes the
// field's width less 64.
class NoteMarkerCardObject final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
    Q_DISABLE_COPY_MOVE(NoteMarkerCardObject)

public:
    static constexpr int kObjectType = QTextFormat::UserObject + 0x4F;
    enum Property {
        kTitleProperty = QTextFormat::UserProperty + 0x4F10,
        kBodyProperty,
    };

    static NoteMarkerCardObject* registerOn(QTextDocument* document);
    static QTextCharFormat format(const QString& title, const QString& body);

    // The close control within a card drawn in `rect`.
    static QRectF closeRect(const QRectF& rect);
    // The card's width for a document of `textWidth`.
    static double cardWidth(double textWidth);

    QSizeF intrinsicSize(QTextDocument* document, int positionInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int positionInDocument,
        const QTextFormat& format) override;

private:
    explicit NoteMarkerCardObject(QObject* parent);
    // The laid-out body of a card, kept while its text and width stay.
    QTextDocument* bodyDocument(const QString& body, double width);

    QHash<QString, std::shared_ptr<QTextDocument>> _bodies;
};

} // namespace kestrine
