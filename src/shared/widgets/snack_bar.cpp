/*
 * Shows a message in a filled bar, with a flat button beside it when the caller supplies an action
 * label. The constructor builds the row once with colours from the light scheme. A click on the
 * button is only passed on as a signal, so the listener decides what happens next.
 */
#include "shared/widgets/snack_bar.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

namespace kestrine {

SnackBar::SnackBar(const QString& text, const QString& actionLabel, QWidget* parent)
    : QWidget(parent)
    , _background(AppColors::color(ColorScheme::light().inverseSurface))
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* layout = new QHBoxLayout(this);
    // A button has 12 px of padding of its own, so the right margin shrinks from 16 to 8 and its
    // caption ends 20 px from the edge.
    layout->setContentsMargins(16, 14, actionLabel.isEmpty() ? 16 : 8, 14);
    layout->setSpacing(8);

    _label = new QLabel(text, this);
    _label->setObjectName(QStringLiteral("snackBarText"));
    // Markup in a message shows as written instead of being rendered.
    _label->setTextFormat(Qt::PlainText);
    _label->setWordWrap(true);
    _label->setFont(AppTypography::font(AppTypography::Role::BodyMedium));
    QPalette labelPalette = _label->palette();
    labelPalette.setColor(QPalette::WindowText, AppColors::color(scheme.onInverseSurface));
    _label->setPalette(labelPalette);
    layout->addWidget(_label, 1);

    // With an empty label no button is made and `_action` stays null.
    if (!actionLabel.isEmpty()) {
        _action = new QPushButton(actionLabel, this);
        _action->setFlat(true);
        _action->setCursor(Qt::PointingHandCursor);
        _action->setFont(AppTypography::font(AppTypography::Role::LabelLarge));
        _action->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: transparent; border: none; padding: 6px 12px; }")
                .arg(AppColors::color(scheme.inversePrimary).name()));
        connect(_action, &QPushButton::clicked, this, &SnackBar::actionPressed);
        layout->addWidget(_action, 0, Qt::AlignVCenter);
    }
}

QString SnackBar::text() const
{
    return _label->text();
}

void SnackBar::setBackground(const QColor& color)
{
    _background = color;
    update();
}

void SnackBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), _background);
}

} // namespace kestrine
