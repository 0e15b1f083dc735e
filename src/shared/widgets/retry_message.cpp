#include "shared/widgets/retry_message.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/design_system/widgets/text_label.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

constexpr int kTopCenteredGap = 48;

} // namespace

RetryMessage::RetryMessage(const QString& message, const QString& retryLabel, QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    QLabel* text
        = textLabel(message, AppTypography::Role::BodyLarge, AppColors::color(ColorScheme::light().onSurface), this);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    _retry = new QPushButton(retryLabel, this);
    setButtonVariant(_retry, ButtonVariant::Text);
    connect(_retry, &QPushButton::clicked, this, &RetryMessage::retryClicked);
    column->addWidget(_retry, 0, Qt::AlignHCenter);
}

QWidget* topCentered(QWidget* child, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, kTopCenteredGap, 0, 0);
    child->setParent(box);
    column->addWidget(child, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

} // namespace kestrine
