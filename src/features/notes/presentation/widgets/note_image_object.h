#pragma once

#include "features/notes/domain/note_image_style.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QTextCharFormat>
#include <QTextObjectInterface>

class QTextDocument;

namespace kestrine {

class NotePreviewImages;

// Properties of note image objects in a preview document.
enum NoteImageObjectProperty : int {
    kNoteImageSourceProperty = QTextFormat::UserProperty + 0x4E10,
    kNoteImageStyleProperty,
    // True on an image card (an image line of the note); false on a picture inside markdown.
    kNoteImageCardProperty,
    // The image card's index among the preview's pieces.
    kNoteImagePieceProperty,
};

// Draws note images inside a preview document: image cards (a framed card with a header of chips and
// buttons over the styled picture) and plain pictures of the markdown (fitted to the width). Sizes
// follow what the preview's image store knows; the store's changes re-lay the objects out.
class NoteImageObject final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
    Q_DISABLE_COPY_MOVE(NoteImageObject)

public:
    static constexpr int kObjectType = QTextFormat::UserObject + 0x4E;

    enum class Button { None, View, Edit, Delete, Picture };

    // Registers the handler on the document's layout (once per document), drawing from `images`.
    static void registerOn(QTextDocument* document, NotePreviewImages* images);

    static QTextCharFormat cardFormat(const NoteImageBlock& block, int pieceIndex);
    static QTextCharFormat inlineFormat(const QString& source, const QString& alt);

    // The available width for an object at `position` (the text width inside its frames).
    static double availableWidth(QTextDocument* document, int position);

    // Where an image card's header buttons and picture lie, for a card drawn in `rect`.
    Button buttonAt(const QRectF& rect, const QTextFormat& format, QPointF point) const;

    QSizeF intrinsicSize(QTextDocument* document, int positionInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int positionInDocument,
        const QTextFormat& format) override;

    static NoteImageObject* of(QTextDocument* document);

private:
    NoteImageObject(QObject* parent, NotePreviewImages* images);

    QPointer<NotePreviewImages> _images;
};

} // namespace kestrine
