/*
 * Paints one selectable tile and reports a left click with its level. The tile does not select
 * itself: the owner answers the click through setSelected, which recolours the labels and repaints
 * the frame. The full name stays in _name, while the label holds a copy cut to its width and
 * renewed on each resize.
 */
#include "features/settings/presentation/english_level_tile.h"

#include "core/design_system/tokens/app_typography.h"
#include "features/settings/domain/english_level_option.h"
#include "features/settings/presentation/settings_style.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kestrine {

EnglishLevelTile::EnglishLevelTile(const EnglishLevelOption& option, QWidget* parent)
    : QWidget(parent)
    , _level(option.level)
    , _name(option.name)
{
    setObjectName(QStringLiteral("englishLevelTile%1").arg(option.level));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(64);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 10, 14, 10);
    layout->setSpacing(2);
    _code = new QLabel(QStringLiteral("L%1").arg(option.level), this);
    _code->setFont(AppTypography::font(AppTypography::Role::TitleMedium));
    layout->addWidget(_code);
    _nameLabel = new QLabel(this);
    _nameLabel->setTextFormat(Qt::PlainText);
    _nameLabel->setFont(AppTypography::font(AppTypography::Role::BodySmall));
    _nameLabel->setMinimumWidth(0);
    // Ignored keeps the text's width out of the layout's minimum, so a long name cannot stop the
    // tile from shrinking.
    _nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _nameLabel->setToolTip(_name);
    layout->addWidget(_nameLabel);
    applyColors();
    elideName();
}

// Gives the name as displayed, possibly ending in an ellipsis; the tooltip has it in full.
QString EnglishLevelTile::nameText() const
{
    return _nameLabel->text();
}

void EnglishLevelTile::setSelected(bool selected)
{
    if (_selected == selected) {
        return;
    }
    _selected = selected;
    applyColors();
    update();
}

void EnglishLevelTile::applyColors()
{
    const QColor code = _selected ? settings_style::accent() : AppColors::color(ColorScheme::light().onSurface);
    const QColor name = _selected ? settings_style::accent() : settings_style::muted();
    for (auto [label, color] : { std::pair { _code, code }, std::pair { _nameLabel, name } }) {
        // Starts from the label's own palette so that only the text colour changes.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
}

// Always cuts from _name, not from the shown text, so a tile that grows gets its letters back. A
// label of width 0 is treated as 1000 pixels wide, which keeps the name from being cut away.
void EnglishLevelTile::elideName()
{
    const int width = qMax(0, _nameLabel->width());
    _nameLabel->setText(_nameLabel->fontMetrics().elidedText(_name, Qt::ElideRight, width > 0 ? width : 1000));
}

void EnglishLevelTile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elideName();
}

void EnglishLevelTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal border = _selected ? 2 : 1;
    // The pen is centred on the path, so the path moves in by half the border: 1 pixel for a width
    // of 2, 0.5 for a width of 1. Without this the outer half of the line would be clipped.
    const QRectF area = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath path;
    path.addRoundedRect(area, AppRadii::kCard, AppRadii::kCard);
    if (_selected) {
        painter.fillPath(path, settings_style::paleAccent());
    }
    painter.setPen(
        QPen(_selected ? settings_style::accent() : AppColors::color(ColorScheme::light().outlineVariant), border));
    painter.drawPath(path);
}

void EnglishLevelTile::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the tile after a press on it cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT clicked(_level);
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace kestrine
