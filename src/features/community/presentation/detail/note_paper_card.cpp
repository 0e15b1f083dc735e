#include "features/community/presentation/detail/note_paper_card.h"

#include "features/community/presentation/community_style.h"

#include <QGraphicsDropShadowEffect>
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
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 18));
    setGraphicsEffect(shadow);
}

void NotePaperCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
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
