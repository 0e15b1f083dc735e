/*
 * Builds a clickable menu row from an icon on a tinted square, a title above a muted subtitle, and
 * a chevron. The title and subtitle live only in their labels, which the getters read back. Enter
 * and leave events set the hover flag and ask for a repaint, and paintEvent turns the flag into a
 * faint tint.
 */
#include "features/profile/presentation/profile_menu_item.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_typography.h"
#include "features/profile/presentation/profile_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace kestrine {

ProfileMenuItem::ProfileMenuItem(char16_t glyph, const QString& title, const QString& subtitle, QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(16);

    auto* icon = new QLabel(this);
    icon->setFixedSize(profile_style::kMenuIconBox, profile_style::kMenuIconBox);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(MaterialIcons::icon({ glyph, IconStyle::Filled }, profile_style::menuIcon()).pixmap(22, 22));
    const QColor ground = profile_style::menuIconGround();
    icon->setStyleSheet(QStringLiteral("background: rgba(%1, %2, %3, %4); border-radius: 8px;")
                            .arg(ground.red())
                            .arg(ground.green())
                            .arg(ground.blue())
                            .arg(ground.alpha()));
    row->addWidget(icon);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    _title = new QLabel(title, this);
    _title->setFont(AppTypography::font(AppTypography::Role::BodyLarge));
    texts->addWidget(_title);
    _subtitle = new QLabel(subtitle, this);
    _subtitle->setFont(AppTypography::font(AppTypography::Role::BodySmall));
    QPalette palette = _subtitle->palette();
    palette.setColor(QPalette::WindowText, profile_style::muted());
    _subtitle->setPalette(palette);
    texts->addWidget(_subtitle);
    // Only the texts stretch, so they take the spare width and hold the chevron at the right edge.
    row->addLayout(texts, 1);

    auto* chevron = new QLabel(this);
    chevron->setPixmap(
        MaterialIcons::icon({ icons::kChevronRight, IconStyle::Filled }, profile_style::muted()).pixmap(24, 24));
    row->addWidget(chevron);
}

QString ProfileMenuItem::title() const
{
    return _title->text();
}

QString ProfileMenuItem::subtitle() const
{
    return _subtitle->text();
}

void ProfileMenuItem::enterEvent(QEnterEvent* event)
{
    _hovered = true;
    update();
    QWidget::enterEvent(event);
}

void ProfileMenuItem::leaveEvent(QEvent* event)
{
    _hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void ProfileMenuItem::paintEvent(QPaintEvent*)
{
    // Without hover nothing is painted and the parent's background shows through. The tint lies
    // beneath the labels, as child widgets are painted after their parent.
    if (!_hovered) {
        return;
    }
    QPainter painter(this);
    QColor hover = AppColors::color(ColorScheme::light().onSurface);
    hover.setAlphaF(0.04f);
    painter.fillRect(rect(), hover);
}

void ProfileMenuItem::mouseReleaseEvent(QMouseEvent* event)
{
    // A release still arrives here after the pointer was dragged off with the button held, so the
    // position is checked: letting go outside the row cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked();
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace kestrine
