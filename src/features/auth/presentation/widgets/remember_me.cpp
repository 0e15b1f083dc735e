/*
 * Draws a check box with its label and flips a stored flag on each left click released inside the
 * widget. It emits no signal on a change, so the owner reads isChecked when it needs the value.
 */
#include "features/auth/presentation/widgets/remember_me.h"

#include "core/design_system/icons/material_icons.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "features/auth/presentation/auth_style.h"

#include <QMouseEvent>
#include <QPainter>

namespace kestrine {

namespace {
const QString kLabel = QStringLiteral("记住我");
constexpr int kBox = 16;
constexpr int kGap = 8;
} // namespace

RememberMe::RememberMe(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("rememberMe"));
    setCursor(Qt::PointingHandCursor);
    // sizeHint measures with this font and paintEvent draws with it, so the label fits the
    // reserved width.
    setFont(AppTypography::font(AppTypography::Role::BodyMedium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize RememberMe::sizeHint() const
{
    // A label 42 wide and 20 high gives 16 + 8 + 42 + 2 = 68 by 20 + 4 = 24. The fixed size policy
    // makes this the real size in a layout.
    return QSize(kBox + kGap + fontMetrics().horizontalAdvance(kLabel) + 2, qMax(kBox, fontMetrics().height()) + 4);
}

void RememberMe::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        _checked = !_checked;
        update();
    }
}

void RememberMe::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the outline on the edge pixels. At height 24 the box runs from
    // 0.5 to 15.5 across and from 4.5 to 19.5 down.
    const QRectF box(0.5, (height() - kBox) / 2.0 + 0.5, kBox - 1, kBox - 1);
    if (_checked) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::color(auth_style::kBrand));
    } else {
        painter.setPen(QPen(AppColors::color(auth_style::kFieldBorder).darker(115), 1.2));
        painter.setBrush(AppColors::color(AppColors::kInputFill));
    }
    painter.drawRoundedRect(box, 4, 4);
    // The tick comes after the box because the fill would cover it.
    if (_checked) {
        painter.setPen(AppColors::color(auth_style::kOnBrand));
        painter.setFont(MaterialIcons::font(IconStyle::Filled, 13));
        painter.drawText(box, Qt::AlignCenter, QString(QChar(icons::kCheck)));
    }
    painter.setPen(AppColors::color(auth_style::kMuted));
    painter.setFont(font());
    painter.drawText(QRectF(kBox + kGap, 0, width() - kBox - kGap, height()), Qt::AlignVCenter | Qt::AlignLeft, kLabel);
}

} // namespace kestrine
