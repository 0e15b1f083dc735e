#include "features/community/presentation/detail/note_paper_card.h"

#include "features/community/presentation/community_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kestrine {

namespace {

constexpr qreal kPaperRadius = 16;

} // namespace

NotePaperCard::NotePaperCard(QWidget* content, QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("notePaperCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(56, 24, 24, 28);
    content->setParent(this);
    column->addWidget(content);
    // The shadow is drawn by the card itself: a graphics effect would render the whole note (it
    // may be thousands of pixels tall) into an offscreen picture on every repaint.
}

void NotePaperCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Two soft shadows under the card, inside its bottom edge.
    for (int step = 0; step < 3; ++step) {
        QPainterPath shade;
        shade.addRoundedRect(QRectF(rect()).adjusted(1 + step, 2 + step, -1 - step, -step), kPaperRadius, kPaperRadius);
        painter.fillPath(shade, QColor(0, 0, 0, 6));
    }
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -3.5);
    QPainterPath shape;
    shape.addRoundedRect(box, kPaperRadius, kPaperRadius);
    painter.fillPath(shape, QColor::fromRgba(CommunityStyle::kPaper));
    painter.save();
    painter.setClipPath(shape);
    const qreal width = rect().width();
    const qreal height = rect().height();
    painter.setPen(QPen(QColor::fromRgba(CommunityStyle::kPaperMargin), 1.2));
    painter.drawLine(QPointF(40, 0), QPointF(40, height));
    painter.setPen(QPen(QColor::fromRgba(CommunityStyle::kPaperRule), 0.8));
    for (qreal y = 30; y < height; y += 30) {
        painter.drawLine(QPointF(48, y), QPointF(width, y));
    }
    painter.restore();
    painter.setPen(QPen(QColor::fromRgba(CommunityStyle::kPaperBorder), 1));
    painter.drawPath(shape);
}

} // namespace kestrine
