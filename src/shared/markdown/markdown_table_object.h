#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QTextObjectInterface>

#include <memory>

class QTextDocument;

namespace kestrine {

struct MarkdownTableGeometry;

// On a table object: its MarkdownTablePointer.
constexpr int kMarkdownTableProperty = QTextFormat::UserProperty + 0x4D60;
// Where a table object stands in its document, which its format's hash tells apart.
constexpr int kMarkdownTablePositionProperty = QTextFormat::UserProperty + 0x4D61;

// A table whose cells hold only styled text (no links, pictures, formulas or line breaks).
struct MarkdownTableModel {
    struct Cell {
        QString text;
        QList<QTextLayout::FormatRange> formats;
        // The cell's own text format (an empty cell is as high as a line of it).
        QTextCharFormat format;
        Qt::Alignment alignment = Qt::AlignLeft;
    };
    int columns = 0;
    // Row 0 is the header row.
    QList<QList<Cell>> rows;
    QColor border;
    qreal padding = 6;
    // The last layout, for the width it was made for (drawing reuses what sizing made).
    mutable std::shared_ptr<MarkdownTableGeometry> laidOut;

    // What a copy gives: each cell on a line of its own, row after row, as a copied QTextTable.
    QString plainText() const;
};

using MarkdownTablePointer = std::shared_ptr<const MarkdownTableModel>;

// Draws small tables as one text object each. A QTextTable lays every cell out several times and
// asks each cell for its format again and again; for the short tables of notes that was the larger
// part of laying a note out. This object lays each cell out once per width, draws the same grid
// (1-pixel lines, the cells' padding, header and alignment as the cells' formats say) and copies as
// its text.
class MarkdownTableObject final : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
    Q_DISABLE_COPY_MOVE(MarkdownTableObject)

public:
    static constexpr int kObjectType = QTextFormat::UserObject + 0x4F;

    // Makes sure the document's layout draws tables (once per document).
    static void registerOn(QTextDocument* document);
    // The object's format on top of the text format around it, for the object inserted at
    // `position`.
    static QTextCharFormat format(const QTextCharFormat& base, MarkdownTablePointer table, int position);
    static MarkdownTablePointer tableOf(const QTextFormat& format);

    QSizeF intrinsicSize(QTextDocument* document, int positionInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int positionInDocument,
        const QTextFormat& format) override;

private:
    explicit MarkdownTableObject(QObject* parent)
        : QObject(parent)
    {
    }
};

} // namespace kestrine

Q_DECLARE_METATYPE(kestrine::MarkdownTablePointer)
