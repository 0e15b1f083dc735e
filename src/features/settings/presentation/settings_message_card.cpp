/*
 * Shows or hides a coloured message. The colour is chosen once from the kind and then serves the
 * text, the ground and the border, while setMessage alone decides the text and whether the card is
 * visible.
 */
#include "features/settings/presentation/settings_message_card.h"

#include "core/design_system/tokens/app_typography.h"
#include "features/settings/presentation/settings_style.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kestrine {

SettingsMessageCard::SettingsMessageCard(Kind kind, QWidget* parent)
    : QFrame(parent)
    , _kind(kind)
    , _color(kind == Kind::Success ? AppColors::color(settings_style::kSuccess)
                                   : AppColors::color(ColorScheme::light().error))
{
    setObjectName(kind == Kind::Success ? QStringLiteral("settingsSuccessCard") : QStringLiteral("settingsErrorCard"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    _label = new QLabel(this);
    _label->setTextFormat(Qt::PlainText);
    _label->setWordWrap(true);
    _label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _label->setFont(AppTypography::font(AppTypography::Role::BodyMedium));
    QPalette palette = _label->palette();
    palette.setColor(QPalette::WindowText, _color);
    _label->setPalette(palette);
    layout->addWidget(_label);
    // An explicit hide keeps the card hidden when its parent is shown, until a message is set.
    hide();
}

// A missing message hides the card, but a present empty string still shows it, with no text.
void SettingsMessageCard::setMessage(const std::optional<QString>& message)
{
    _message = message;
    _label->setText(message.value_or(QString()));
    setVisible(message.has_value());
}

void SettingsMessageCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side puts the 1-pixel line inside the widget: at a width of 200 the
    // path runs from 0.5 to 199.5 and the line covers 0 to 200.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(area, 8, 8);
    QColor ground = _color;
    ground.setAlphaF(0.08f);
    QColor border = _color;
    border.setAlphaF(0.4f);
    painter.fillPath(path, ground);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
}

} // namespace kestrine
