/*
 * Builds a dialog's content from a title, a message and a list of actions, and hands it to an
 * overlay host to show. The actions become buttons in the order given, and pressing one closes the
 * overlay with that action's result, which is what the awaiting caller of showAlertDialog
 * receives. The widget keeps the actions as long as it lives, because a button reads its result
 * only when it is pressed.
 */
#include "shared/widgets/alert_dialog.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

AlertDialog::AlertDialog(
    const QString& title, const QString& message, std::vector<AlertAction> actions, QWidget* parent)
    : QWidget(parent)
    , _actions(std::move(actions))
{
    const ColorScheme& scheme = ColorScheme::light();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    if (!title.isEmpty()) {
        auto* titleLabel = new QLabel(title, this);
        titleLabel->setObjectName(QStringLiteral("alertTitle"));
        // Left to itself, QLabel guesses the format and would render a title that looks like rich
        // text.
        titleLabel->setTextFormat(Qt::PlainText);
        titleLabel->setFont(AppTypography::font(AppTypography::Role::HeadlineSmall));
        titleLabel->setWordWrap(true);
        QPalette palette = titleLabel->palette();
        palette.setColor(QPalette::WindowText, AppColors::color(scheme.onSurface));
        titleLabel->setPalette(palette);
        layout->addWidget(titleLabel);
    }
    if (!message.isEmpty()) {
        auto* messageLabel = new QLabel(message, this);
        messageLabel->setObjectName(QStringLiteral("alertMessage"));
        messageLabel->setTextFormat(Qt::PlainText);
        messageLabel->setFont(AppTypography::font(AppTypography::Role::BodyMedium));
        messageLabel->setWordWrap(true);
        QPalette palette = messageLabel->palette();
        palette.setColor(QPalette::WindowText, AppColors::color(scheme.onSurfaceVariant));
        messageLabel->setPalette(palette);
        layout->addWidget(messageLabel);
    }

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    // The stretch takes the spare width and so pushes the buttons to the end of the row.
    row->addStretch(1);
    for (size_t i = 0; i < _actions.size(); ++i) {
        auto* button = new QPushButton(_actions[i].label, this);
        setButtonVariant(button, _actions[i].variant);
        // The index is captured by value, as the loop variable is gone by the time of a click; it
        // stays valid because _actions does not change after construction.
        connect(button, &QPushButton::clicked, this, [this, i]() { OverlayHost::close(this, _actions[i].result); });
        row->addWidget(button);
        _buttons.push_back(button);
    }
    layout->addLayout(row);
}

QCoro::Task<std::optional<std::any>> showAlertDialog(OverlayHost& host, const QString& title, const QString& message,
    std::vector<AlertAction> actions, DialogOptions options)
{
    return host.showDialog(new AlertDialog(title, message, std::move(actions)), options);
}

} // namespace kestrine
