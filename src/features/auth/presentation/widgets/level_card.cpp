/*
 * Paints a selectable card and reports clicks on it without changing its own state. A left click
 * emits the level number, and the highlight moves only when the owner calls setSelected, so
 * keeping a single card selected in a group is the owner's job. Each colour in paintEvent is
 * picked from that one flag.
 */
#include "features/auth/presentation/widgets/level_card.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_radii.h"
#include "core/design_system/tokens/app_typography.h"

#include <QMouseEvent>
#include <QPainter>

namespace kestrine {

namespace {
constexpr int kAvatar = 40;
}

LevelCard::LevelCard(int level, const QString& description, QWidget* parent)
    : QWidget(parent)
    , _level(level)
    , _description(description)
{
    // The level is part of the name, so cards in one grid can be told apart by object name.
    setObjectName(QStringLiteral("levelCard%1").arg(level));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(72);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString LevelCard::label() const
{
    return QStringLiteral("L") + QString::number(_level);
}

QSize LevelCard::sizeHint() const
{
    return QSize(300, 72);
}

void LevelCard::setSelected(bool selected)
{
    _selected = selected;
    update();
}

void LevelCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must land inside the card, so pressing and then dragging off it cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked(_level);
    }
}

void LevelCard::paintEvent(QPaintEvent*)
{
    const ColorScheme& scheme = ColorScheme::light();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A one-pixel pen is centred on its path. Moving the edge in by half a pixel keeps the whole
    // border inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // When selected, the border takes the fill colour and so disappears into the card.
    painter.setPen(
        QPen(_selected ? AppColors::color(scheme.primaryContainer) : AppColors::color(AppColors::kCardBorder), 1));
    painter.setBrush(
        _selected ? AppColors::color(scheme.primaryContainer) : AppColors::color(AppColors::kCardBackground));
    painter.drawRoundedRect(card, AppRadii::kCard, AppRadii::kCard);

    const QRectF avatar(16, (height() - kAvatar) / 2.0, kAvatar, kAvatar);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_selected ? AppColors::color(scheme.primary) : AppColors::color(scheme.secondaryContainer));
    painter.drawEllipse(avatar);
    QFont labelFont = AppTypography::font(AppTypography::Role::TitleSmall);
    labelFont.setWeight(QFont::Bold);
    painter.setFont(labelFont);
    painter.setPen(_selected ? AppColors::color(scheme.onPrimary) : AppColors::color(scheme.onSecondaryContainer));
    painter.drawText(avatar, Qt::AlignCenter, label());

    painter.setFont(AppTypography::font(AppTypography::Role::BodyLarge));
    painter.setPen(AppColors::color(_selected ? scheme.onPrimaryContainer : scheme.onSurface));
    // The circle spans x 16 to 56, so the text starts at 72. In a card 300 wide it gets 300 - 56 -
    // 32 = 212 and ends at 284, leaving 16 on the right.
    const QRectF text(avatar.right() + 16, 0, width() - avatar.right() - 32, height());
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, _description);
}

} // namespace kestrine
