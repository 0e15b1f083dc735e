/*
 * Builds one row for each entry of the relation table, a coloured dot and its label, on a rounded
 * ground that `paintEvent` draws. The rows are created once in the constructor and follow the
 * table's order, so a relation added there appears here without further work. `labels` keeps no
 * list of its own but reads the texts back from the child widgets by their object name.
 */
#include "features/vocabulary/presentation/graph/graph_legend.h"

#include "features/vocabulary/presentation/graph/graph_canvas_math.h"
#include "features/vocabulary/presentation/vocabulary_style.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kestrine {

namespace {

constexpr int kGraphLegendDot = 12;
constexpr int kGraphLegendTextSize = 12;

} // namespace

GraphLegend::GraphLegend(QWidget* parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("graphLegend"));
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 1);
    shadow->setColor(VocabularyStyle::raisedShadow());
    setGraphicsEffect(shadow);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(4);
    for (const GraphRelation& relation : graphRelations()) {
        auto* row = new QHBoxLayout();
        row->setSpacing(6);
        auto* dot = new QFrame(this);
        dot->setFixedSize(kGraphLegendDot, kGraphLegendDot);
        // `name()` gives the colour without its alpha, so the dot is opaque. Half the side, 6 of
        // 12 pixels, as the corner radius makes the square a circle.
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: %2px;")
                               .arg(QColor::fromRgba(relation.color).name())
                               .arg(kGraphLegendDot / 2));
        row->addWidget(dot);
        auto* label = new QLabel(QString::fromUtf8(relation.label), this);
        label->setObjectName(QStringLiteral("graphLegendLabel"));
        QFont font = label->font();
        font.setPixelSize(kGraphLegendTextSize);
        label->setFont(font);
        row->addWidget(label);
        // The stretch takes up the spare width, which keeps dot and label together at the left.
        row->addStretch(1);
        column->addLayout(row);
    }
}

void GraphLegend::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VocabularyStyle::graphLegendGround());
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

QStringList GraphLegend::labels() const
{
    QStringList labels;
    // The name must match the one set in the constructor, or the list comes back empty.
    for (const QLabel* label : findChildren<QLabel*>(QStringLiteral("graphLegendLabel"))) {
        labels.append(label->text());
    }
    return labels;
}

} // namespace kestrine
