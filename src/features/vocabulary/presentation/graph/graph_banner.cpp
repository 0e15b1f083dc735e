/*
 * Builds a strip with an icon beside a wrapping message and paints its rounded ground by hand. The
 * constructor derives the look from one colour: both labels take it through their style sheets,
 * and `paintEvent` fills with the faint form kept in `_ground`. The message lives only in the text
 * label, which the getter and setter use directly, so there is no second copy to keep in step.
 */
#include "features/vocabulary/presentation/graph/graph_banner.h"

#include "core/design_system/icons/material_icons.h"
#include "features/vocabulary/presentation/vocabulary_style.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace kestrine {

namespace {

constexpr char16_t kGraphBannerInfoIcon = 0xe88f;
constexpr int kGraphBannerIconSize = 16;
constexpr int kGraphBannerTextSize = 13;

} // namespace

GraphBanner::GraphBanner(const QColor& color, QWidget* parent)
    : QFrame(parent)
{
    _ground = VocabularyStyle::faint(color);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(6);
    shadow->setOffset(0, 1);
    shadow->setColor(VocabularyStyle::raisedShadow());
    setGraphicsEffect(shadow);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(8);
    _icon = new QLabel(this);
    _icon->setFont(MaterialIcons::font(IconStyle::Filled, kGraphBannerIconSize));
    _icon->setText(QString(QChar(kGraphBannerInfoIcon)));
    _icon->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    // Top alignment keeps the icon beside the first line when a long message wraps.
    row->addWidget(_icon, 0, Qt::AlignTop);
    _text = new QLabel(this);
    _text->setObjectName(QStringLiteral("graphBannerText"));
    // A message holding markup is shown literally instead of being rendered as rich text.
    _text->setTextFormat(Qt::PlainText);
    _text->setWordWrap(true);
    QFont font = _text->font();
    font.setPixelSize(kGraphBannerTextSize);
    _text->setFont(font);
    _text->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    row->addWidget(_text, 1);
}

void GraphBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF area = QRectF(rect());
    // The corners outside the rounded rectangle stay unpainted, so the shadow follows the rounded
    // outline.
    painter.setBrush(_ground);
    painter.drawRoundedRect(area, 8, 8);
}

QString GraphBanner::message() const
{
    return _text->text();
}

void GraphBanner::setMessage(const QString& message)
{
    _text->setText(message);
}

} // namespace kestrine
