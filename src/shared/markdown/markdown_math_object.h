#pragma once

#include <QObject>
#include <QTextObjectInterface>

class QTextDocument;

namespace kestrine {

// Draws typeset formulas in a document, exactly on the text's baseline.
//
// A formula is a custom text object whose picture (a document resource) is padded so that, with
// vertical alignment "middle", Qt reserves room for its ascent and depth in the line: Qt gives a
// middle-aligned object the ascent (height + x-height / 2) / 2. Qt 6.4 then draws it centred in
// the line's height, which only matches that ascent when the formula is the tallest thing on the
// line; so this handler works out the line's baseline from the rectangle Qt hands it and draws the
// picture there itself.
class MarkdownMathObject final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
    Q_DISABLE_COPY_MOVE(MarkdownMathObject)

public:
    static constexpr int kObjectType = QTextFormat::UserObject + 0x4D;

    // Makes sure the document's layout draws formulas (once per document).
    static void registerOn(QTextDocument* document);

    QSizeF intrinsicSize(QTextDocument* document, int positionInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int positionInDocument,
        const QTextFormat& format) override;

private:
    explicit MarkdownMathObject(QObject* parent)
        : QObject(parent)
    {
    }
};

} // namespace kestrine
