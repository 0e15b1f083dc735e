/*
 * Measures and paints marker cards as inline objects of a text document, and caches their laid-out
 * bodies. A card's title and body travel in the character format made by format(), so the handler
 * keeps no record of single cards. The document's layout first calls intrinsicSize to reserve room
 * and later drawObject to paint into it. Both get the body from bodyDocument, and they must use
 * the same paddings, gap and inner width, or the text would not fit the reserved height.
 */
#include "features/notes/presentation/editor/note_marker_card_object.h"

#include "core/design_system/icons/material_icons.h"
#include "features/notes/domain/note_marker_body.h"
#include "features/notes/presentation/editor/note_editor_style.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace kestrine {

namespace {

namespace editor_style = note_editor_style;

constexpr char16_t kMarkerCardCloseIcon = 0xe5cd;
// The limit is tested before an insert, so the cache can reach 257 entries; the next miss then
// empties it whole.
constexpr int kMarkerCardCacheLimit = 256;

QFont markerCardFont(int size, int weight)
{
    QFont font;
    font.setPixelSize(size);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Kept at 1 or more because a negative text width would switch off wrapping in the body document.
double markerCardInnerWidth(double cardWidth)
{
    return std::max(1.0, cardWidth - 2 * editor_style::kCardPadding);
}

} // namespace

NoteMarkerCardObject::NoteMarkerCardObject(QObject* parent)
    : QObject(parent)
{
}

// Returns the one handler of a document. The handler is the document's direct child, which is how
// a second call finds it and why it is deleted with the document. It is registered with the layout
// the document has at the time of the first call.
NoteMarkerCardObject* NoteMarkerCardObject::registerOn(QTextDocument* document)
{
    if (auto* existing = document->findChild<NoteMarkerCardObject*>(QString(), Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    auto* handler = new NoteMarkerCardObject(document);
    document->documentLayout()->registerHandler(kObjectType, handler);
    return handler;
}

QTextCharFormat NoteMarkerCardObject::format(const QString& title, const QString& body)
{
    QTextCharFormat format;
    format.setObjectType(kObjectType);
    format.setProperty(kTitleProperty, title);
    format.setProperty(kBodyProperty, body);
    format.setVerticalAlignment(QTextCharFormat::AlignTop);
    return format;
}

// Below the point where the allowance would make it too narrow, the minimum wins, so in a very
// narrow field the card can be wider than the field.
double NoteMarkerCardObject::cardWidth(double textWidth)
{
    return std::max<double>(editor_style::kCardMinWidth, textWidth - editor_style::kCardWidthAllowance);
}

QRectF NoteMarkerCardObject::closeRect(const QRectF& rect)
{
    const double size = editor_style::kCardCloseSize;
    // The right edge lies 4 units inside the right padding, and the square is centred in the
    // header's height. drawObject takes the control's place from here too, so a change moves both
    // the picture and the area reported to callers.
    return QRectF(rect.right() - editor_style::kCardPadding - size + 4,
        rect.top() + editor_style::kCardPadding + (editor_style::kCardHeaderHeight - size) / 2, size, size);
}

QTextDocument* NoteMarkerCardObject::bodyDocument(const QString& body, double width)
{
    // The number never contains the separator, so a body that has one cannot be mistaken for
    // another key. The width is written with six significant digits: 1234.561 and 1234.564 both
    // give 1234.56 and share an entry.
    const QString key = QString::number(width) + QLatin1Char('|') + body;
    if (auto it = _bodies.constFind(key); it != _bodies.constEnd()) {
        return it->get();
    }
    if (_bodies.size() > kMarkerCardCacheLimit) {
        // This deletes the documents behind pointers returned earlier, so callers must use a
        // result at once and not store it.
        _bodies.clear();
    }
    auto document = std::make_shared<QTextDocument>();
    document->setDocumentMargin(0);
    document->setDefaultFont(markerCardFont(editor_style::kCardBodySize, QFont::Normal));
    QTextCursor cursor(document.get());
    QTextBlockFormat block;
    block.setLineHeight(editor_style::kCardBodyLineHeight * 100, QTextBlockFormat::ProportionalHeight);
    cursor.setBlockFormat(block);
    for (const NoteMarkerBodyRun& run : noteMarkerBodyRuns(body)) {
        QTextCharFormat format;
        if (run.style == NoteMarkerBodyRun::Style::Bold) {
            format.setFontWeight(QFont::Bold);
        } else if (run.style == NoteMarkerBodyRun::Style::Span) {
            format = editor_style::spanFormat(run.markerType);
        }
        QString text = run.text;
        // A plain newline would start a new text block on insertion; the line separator breaks the
        // line within the same block.
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        cursor.insertText(text, format);
    }
    document->setTextWidth(width);
    QTextDocument* raw = document.get();
    _bodies.insert(key, std::move(document));
    return raw;
}

QSizeF NoteMarkerCardObject::intrinsicSize(QTextDocument* document, int, const QTextFormat& format)
{
    // A document without a set width reports a negative one; 400 then stands in for it.
    const double width = cardWidth(document->textWidth() > 0 ? document->textWidth() : 400);
    const QString body = format.stringProperty(kBodyProperty).trimmed();
    double height = 2 * editor_style::kCardPadding + editor_style::kCardHeaderHeight;
    if (!body.isEmpty()) {
        // The 6 is the gap between header and body that drawObject leaves as well. A body of
        // nothing but whitespace is trimmed to empty and adds neither gap nor text.
        height += 6 + bodyDocument(body, markerCardInnerWidth(width))->size().height();
    }
    return QSizeF(width, std::ceil(height));
}

void NoteMarkerCardObject::drawObject(
    QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat& format)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // A pen of width 1 reaches half a unit to each side of its path: for a rect from 0 to 100 the
    // path runs from 0.5 to 99.5 and the border stays inside.
    const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, editor_style::kCardRadius, editor_style::kCardRadius);
    painter->fillPath(shape, QColor::fromRgba(editor_style::kCardGround));
    painter->setPen(QPen(QColor::fromRgba(editor_style::kCardBorder), 1));
    painter->drawPath(shape);

    const QRectF close = closeRect(rect);
    const QRectF title(rect.left() + editor_style::kCardPadding, rect.top() + editor_style::kCardPadding,
        close.left() - rect.left() - editor_style::kCardPadding - 4, editor_style::kCardHeaderHeight);
    painter->setFont(markerCardFont(editor_style::kCardTitleSize, QFont::Bold));
    painter->setPen(QColor::fromRgba(editor_style::kCardTitle));
    // The metrics come from the font set just above, so the font must be set before the title is
    // shortened.
    painter->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
        painter->fontMetrics().elidedText(format.stringProperty(kTitleProperty), Qt::ElideRight, int(title.width())));

    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor::fromRgba(editor_style::kCardCloseGround));
    painter->drawEllipse(close);
    painter->setFont(MaterialIcons::font(IconStyle::Filled, 14));
    painter->setPen(QColor::fromRgba(editor_style::kCardClose));
    painter->drawText(close, Qt::AlignCenter, QString(QChar(kMarkerCardCloseIcon)));

    const QString body = format.stringProperty(kBodyProperty).trimmed();
    if (!body.isEmpty()) {
        QTextDocument* document = bodyDocument(body, markerCardInnerWidth(rect.width()));
        // The body document draws from its own origin, so the painter is moved there; the final
        // restore undoes it.
        painter->translate(rect.left() + editor_style::kCardPadding, title.bottom() + 6);
        QAbstractTextDocumentLayout::PaintContext context;
        // Applies to runs whose format sets no foreground of its own.
        context.palette.setColor(QPalette::Text, QColor::fromRgba(editor_style::kCardBodyText));
        document->documentLayout()->draw(painter, context);
    }
    painter->restore();
}

} // namespace kestrine
