/*
 * Draws a word's status as a coloured, clickable badge. setStatus() looks the status up in
 * VocabularyStatus and derives label, tooltip, text colour and faint background from that one
 * entry. A click only emits clicked(); the badge doesn't change its own status, so its owner has
 * to call setStatus() with the new one.
 */
#include "features/vocabulary/presentation/vocabulary_status_badge.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_typography.h"
#include "features/vocabulary/domain/vocabulary_item.h"
#include "features/vocabulary/presentation/vocabulary_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace kestrine {

namespace {

constexpr char16_t kStatusBadgeTouchIcon = 0xe913;

} // namespace

const QString VocabularyStatusBadge::kTooltipSuffix = QStringLiteral(" · 点击切换状态");

VocabularyStatusBadge::VocabularyStatusBadge(bool compact, QWidget* parent)
    : QWidget(parent)
    , _compact(compact)
{
    setObjectName(QStringLiteral("vocabularyStatusBadge"));
    // A QWidget subclass doesn't paint its style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(compact ? 6 : 8, compact ? 1 : 3, compact ? 6 : 8, compact ? 1 : 3);
    row->setSpacing(3);
    _label = new QLabel(this);
    _label->setTextFormat(Qt::PlainText);
    _label->setFont(AppTypography::font(compact ? AppTypography::Role::LabelSmall : AppTypography::Role::LabelMedium));
    row->addWidget(_label);
    // _icon stays null in a compact badge, which is why setStatus() tests it.
    if (!compact) {
        _icon = new QLabel(this);
        row->addWidget(_icon);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void VocabularyStatusBadge::setStatus(const QString& status)
{
    const VocabularyStatus& info = VocabularyStatus::of(status);
    // A repeated status stops here and spares Qt from parsing and applying the style sheet again.
    if (info.key == _shownKey) {
        return;
    }
    _shownKey = info.key;
    const QColor color = QColor::fromRgba(info.color);
    _label->setText(info.label);
    setToolTip(info.label + kTooltipSuffix);
    // HexArgb keeps the alpha set by faint(); plain name() would drop it and give a solid ground.
    setStyleSheet(
        QStringLiteral("#vocabularyStatusBadge { background: %1; border-radius: %2px; } QLabel { color: %3; }")
            .arg(VocabularyStyle::faint(color).name(QColor::HexArgb))
            .arg(_compact ? 4 : 6)
            .arg(color.name()));
    if (_icon) {
        _icon->setPixmap(MaterialIcons::icon({ kStatusBadgeTouchIcon, IconStyle::Filled }, color).pixmap(12, 12));
    }
}

QString VocabularyStatusBadge::text() const
{
    return _label->text();
}

void VocabularyStatusBadge::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    // The release reaches the badge even when the pointer has left it, so dragging off before
    // letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

} // namespace kestrine
