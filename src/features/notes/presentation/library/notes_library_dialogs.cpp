#include "features/notes/presentation/library/notes_library_dialogs.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {
const QString kNotesDialogCancel = QStringLiteral("取消");
} // namespace

NotesFieldsDialog::NotesFieldsDialog(const QString& title, const QString& message, std::vector<NotesDialogField> fields,
    const QString& confirmLabel, bool enterConfirms, QWidget* parent)
    : QWidget(parent)
{
    const ColorScheme& scheme = ColorScheme::light();
    setMinimumWidth(320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(8);
    auto* heading = styledLabel(title, AppTypography::Role::HeadlineSmall, scheme.onSurface, this);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    column->addWidget(heading);
    column->addSpacing(8);
    if (!message.isEmpty()) {
        auto* text = styledLabel(message, AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, this);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        column->addWidget(text);
    }
    for (const NotesDialogField& wanted : fields) {
        auto* label = styledLabel(wanted.label, AppTypography::Role::LabelMedium, scheme.onSurfaceVariant, this);
        column->addWidget(label);
        auto* field = new QLineEdit(wanted.text, this);
        field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; padding: 8px; }"));
        if (wanted.password) {
            field->setEchoMode(QLineEdit::Password);
            field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
            field->setContextMenuPolicy(Qt::NoContextMenu);
        }
        label->setBuddy(field);
        column->addWidget(field);
        _fields.push_back(field);
    }
    column->addSpacing(12);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch(1);
    _cancel = new QPushButton(kNotesDialogCancel, this);
    setButtonVariant(_cancel, ButtonVariant::Text);
    connect(_cancel, &QPushButton::clicked, this, [this] { OverlayHost::close(this); });
    row->addWidget(_cancel);
    _confirm = new QPushButton(confirmLabel, this);
    setButtonVariant(_confirm, ButtonVariant::Filled);
    connect(_confirm, &QPushButton::clicked, this, &NotesFieldsDialog::confirm);
    row->addWidget(_confirm);
    column->addLayout(row);
    if (!_fields.empty()) {
        if (enterConfirms) {
            connect(_fields.front(), &QLineEdit::returnPressed, this, &NotesFieldsDialog::confirm);
        }
        _fields.front()->setFocus();
    }
}

void NotesFieldsDialog::confirm()
{
    QStringList texts;
    for (QLineEdit* field : _fields) {
        texts.append(field->text());
    }
    OverlayHost::close(this, texts);
}

QCoro::Task<std::optional<QStringList>> askNotesFields(OverlayHost& host, QString title, QString message,
    std::vector<NotesDialogField> fields, QString confirmLabel, bool enterConfirms, bool barrierDismissible)
{
    auto* dialog = new NotesFieldsDialog(title, message, std::move(fields), confirmLabel, enterConfirms);
    auto showing = host.showDialogFor<QStringList>(dialog, { .barrierDismissible = barrierDismissible });
    co_return co_await std::move(showing);
}

QCoro::Task<bool> askNotesConfirm(
    OverlayHost& host, QString title, QString message, QString confirmLabel, bool destructive, bool barrierDismissible)
{
    std::vector<AlertAction> actions {
        AlertAction { kNotesDialogCancel, ButtonVariant::Text, false },
        AlertAction { confirmLabel, destructive ? ButtonVariant::Text : ButtonVariant::Filled, true },
    };
    auto* dialog = new AlertDialog(title, message, std::move(actions));
    if (destructive) {
        dialog->button(1)->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; }").arg(AppColors::css(ColorScheme::light().error)));
    }
    auto showing = host.showDialogFor<bool>(dialog, { .barrierDismissible = barrierDismissible });
    const std::optional<bool> chosen = co_await std::move(showing);
    co_return chosen.value_or(false);
}

} // namespace kestrine
