/*
 * Draws a tab button that fades between a plain label and a raised, highlighted pill. _selected
 * holds the state asked for and _selection the progress towards it, from 0 to 1. The animation, or
 * setSelected without one, moves _selection and asks for a repaint, and paintEvent derives shadow,
 * ground, weight and colour from that one number.
 */
#include "features/home/presentation/material_tab_item.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"

#include <QPainter>
#include <QVariantAnimation>

namespace kestrine {

namespace {

constexpr int kTabItemHeight = 34;
constexpr double kTabItemRadius = 8;
// The light shadow under the raised item: a few rings fading outwards, at most this alpha.
constexpr int kTabItemShadowAlpha = 14;

// Blends channel by channel: t = 0 gives from, 1 gives to. Alpha is not blended, so the result is
// opaque.
QColor tabItemMix(const QColor& from, const QColor& to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
        float(from.greenF() + (to.greenF() - from.greenF()) * t),
        float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

} // namespace

MaterialTabItem::MaterialTabItem(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
    , _change(new QVariantAnimation(this))
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(kTabItemHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    _change->setDuration(kChangeMs);
    _change->setEasingCurve(QEasingCurve::Linear);
    connect(_change, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _selection = value.toDouble();
        update();
    });
}

void MaterialTabItem::setSelected(bool selected, bool animated)
{
    if (_selected == selected) {
        return;
    }
    _selected = selected;
    // Stopped before either branch, or a running change would go on overwriting the value set
    // directly.
    _change->stop();
    if (!animated) {
        _selection = selected ? 1 : 0;
        update();
        return;
    }
    // Starts from the present progress, so a change reversed at 0.4 fades back from 0.4 without a
    // jump.
    _change->setStartValue(_selection);
    _change->setEndValue(selected ? 1.0 : 0.0);
    _change->start();
}

QFont MaterialTabItem::labelFont() const
{
    QFont font = AppTypography::font(AppTypography::Role::LabelLarge);
    font.setWeight(_selection >= 0.5 ? QFont::DemiBold : QFont::Normal);
    return font;
}

QSize MaterialTabItem::sizeHint() const
{
    QFont font = labelFont();
    // Measured at the heavier weight whatever the state, so the width does not shift when
    // labelFont changes weight at 0.5. The 32 leaves 16 on each side of the centred text.
    font.setWeight(QFont::DemiBold);
    return { QFontMetrics(font).horizontalAdvance(text()) + 32, kTabItemHeight };
}

void MaterialTabItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the widest ring, which reaches 1 px past the sides and 2 px below.
    const QRectF pill = QRectF(rect()).adjusted(1, 1, -1, -2);
    if (_selection > 0) {
        painter.setPen(Qt::NoPen);
        // Widest and faintest first: at full selection the alphas are 14 / 3 = 4, then 7, then 14.
        // Each ring is shifted down by 1 px.
        for (int ring = 2; ring >= 0; --ring) {
            QColor shade = AppColors::color(ColorScheme::light().shadow);
            shade.setAlpha(int(kTabItemShadowAlpha * _selection / (ring + 1)));
            painter.setBrush(shade);
            painter.drawRoundedRect(
                pill.adjusted(-ring * 0.5, 1 - ring * 0.5, ring * 0.5, 1 + ring * 0.5), kTabItemRadius, kTabItemRadius);
        }
        QColor ground = AppColors::color(AppColors::kCardBackground);
        ground.setAlphaF(float(_selection));
        painter.setBrush(ground);
        painter.drawRoundedRect(pill, kTabItemRadius, kTabItemRadius);
    }
    painter.setFont(labelFont());
    painter.setPen(tabItemMix(AppColors::color(AppColors::kIcon), AppColors::color(AppColors::kBrand), _selection));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

} // namespace kestrine
