/*
 * Draws a card that opens and closes, and builds its body the first time it opens. A left click
 * released on the header reaches eventFilter(), which calls setExpanded(); that swaps the arrow,
 * creates the markdown block if needed and from then on shows or hides the same block. The frame
 * is painted by hand inside the widget's contents margins.
 */
#include "features/community/presentation/detail/community_card_view.h"

#include "core/design_system/tokens/app_typography.h"
#include "features/community/domain/community_markdown.h"
#include "features/community/presentation/community_style.h"
#include "features/community/presentation/community_widgets.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kestrine {

namespace {

constexpr char16_t kCommunityCardSparkle = 0xe65f; // auto_awesome
constexpr char16_t kCommunityCardArrowDown = 0xe5cf; // expand_more
constexpr char16_t kCommunityCardArrowUp = 0xe5ce; // expand_less
constexpr qreal kCommunityCardRadius = 10;

QColor communityCardTint(QRgb accent, int alpha)
{
    QColor color = QColor::fromRgba(accent);
    color.setAlpha(alpha);
    return color;
}

} // namespace

CommunityCardView::CommunityCardView(
    const QString& kind, QString body, CommunityTextStyle style, ProviderContainer* container, QWidget* parent)
    : QWidget(parent)
    , _title(communityCardTitle(kind))
    , _accent(CommunityStyle::cardAccent(kind))
    , _markdown(std::move(body))
    , _style(style)
    , _container(container)
{
    setObjectName(QStringLiteral("communityCard"));
    auto* column = new QVBoxLayout(this);
    // Leaves one pixel on each side, so the header and body don't cover the painted border.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    _header = new QWidget(this);
    _header->setObjectName(QStringLiteral("communityCardHeader"));
    _header->setCursor(Qt::PointingHandCursor);
    // The header is a plain QWidget without a click signal, so its mouse events are watched from
    // here.
    _header->installEventFilter(this);
    auto* row = new QHBoxLayout(_header);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(6);
    row->addWidget(communityIcon(kCommunityCardSparkle, 16, _accent, _header));
    QLabel* title = communityLabel(_title, AppTypography::Role::LabelLarge, _accent, _header);
    title->setObjectName(QStringLiteral("communityCardTitle"));
    QFont font = title->font();
    font.setWeight(QFont::DemiBold);
    title->setFont(font);
    row->addWidget(title, 1);
    _arrow = communityIcon(kCommunityCardArrowDown, 20, _accent, _header);
    row->addWidget(_arrow);
    column->addWidget(_header);
    // These margins belong to the widget, not the layout. paintEvent() draws inside
    // contentsRect(), so the 6 pixels above and 10 below stay unpainted as a gap to the
    // neighbours.
    setContentsMargins(0, 6, 0, 10);
}

void CommunityCardView::setExpanded(bool expanded)
{
    if (expanded == _expanded) {
        return;
    }
    _expanded = expanded;
    _arrow->setText(QString(QChar(expanded ? kCommunityCardArrowUp : kCommunityCardArrowDown)));
    // An empty text gets no block: such a card still turns its arrow but shows nothing below the
    // header.
    if (expanded && !_body && !_markdown.isEmpty()) {
        _body = new CommunityMarkdownBlock(_markdown, _style, _container, this);
        _body->setContentsMargins(12, 0, 12, 10);
        layout()->addWidget(_body);
    }
    if (_body) {
        _body->setVisible(expanded);
    }
}

bool CommunityCardView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == _header && event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Qt sends the release to the widget that was pressed, even when the pointer has left it.
        // The position check lets a user cancel by dragging off the header.
        if (mouse->button() == Qt::LeftButton && _header->rect().contains(mouse->position().toPoint())) {
            setExpanded(!_expanded);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CommunityCardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, a one pixel pen fills whole pixels: for a width of 100 the line runs
    // from 0.5 to 99.5 and covers 0 to 100 without being cut off.
    const QRectF box = QRectF(contentsRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, kCommunityCardRadius, kCommunityCardRadius);
    painter.fillPath(path, communityCardTint(_accent, 15));
    painter.setPen(QPen(communityCardTint(_accent, 90), 1));
    painter.drawPath(path);
}

} // namespace kestrine
