/*
 * Asks the learner for texts or for a yes or no, and hands the answer back through a coroutine.
 * The two ask functions build a dialog, show it on an OverlayHost and wait until it is closed.
 * Closing with a value is the answer; closing without one is a cancel. The form closes itself with
 * its list of texts, so the type given to showDialogFor must match the type passed to close.
 */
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

NotesFieldsDialog::NotesFieldsDialog(const QString& title, std::vector<NotesDialogField> fields,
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
    for (const NotesDialogField& wanted : fields) {
        auto* label = styledLabel(wanted.label, AppTypography::Role::LabelMedium, scheme.onSurfaceVariant, this);
        column->addWidget(label);
        auto* field = new QLineEdit(wanted.text, this);
        field->setStyleSheet(QStringLiteral("QLineEdit { padding: 8px; }"));
        // Ties the label to its field, for accessibility and for a mnemonic in the label.
        label->setBuddy(field);
        column->addWidget(field);
        // The order of the wanted fields is the order of the texts in the result, which callers
        // read by position.
        _fields.push_back(field);
    }
    column->addSpacing(12);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch(1);
    _cancel = new QPushButton(kNotesDialogCancel, this);
    setButtonVariant(_cancel, ButtonVariant::Text);
    // Closes without a value, which reaches the caller as an empty optional and not as empty
    // texts.
    connect(_cancel, &QPushButton::clicked, this, [this] { OverlayHost::close(this); });
    row->addWidget(_cancel);
    _confirm = new QPushButton(confirmLabel, this);
    setButtonVariant(_confirm, ButtonVariant::Filled);
    connect(_confirm, &QPushButton::clicked, this, &NotesFieldsDialog::confirm);
    row->addWidget(_confirm);
    column->addLayout(row);
    // A form without fields is allowed: it has nothing to focus and confirms with an empty list.
    if (!_fields.empty()) {
        if (enterConfirms) {
            connect(_fields.front(), &QLineEdit::returnPressed, this, &NotesFieldsDialog::confirm);
        }
        _fields.front()->setFocus();
    }
}

// Collects the texts as typed; trimming and checking for empty input are left to the caller.
void NotesFieldsDialog::confirm()
{
    QStringList texts;
    for (QLineEdit* field : _fields) {
        texts.append(field->text());
    }
    OverlayHost::close(this, texts);
}

// The strings and fields are taken by value, so the coroutine owns them whatever the caller does
// with its own.
QCoro::Task<std::optional<QStringList>> askNotesFields(
    OverlayHost& host, QString title, std::vector<NotesDialogField> fields, QString confirmLabel, bool enterConfirms)
{
    auto* dialog = new NotesFieldsDialog(title, std::move(fields), confirmLabel, enterConfirms);
    auto showing = host.showDialogFor<QStringList>(dialog);
    co_return co_await std::move(showing);
}

QCoro::Task<bool> askNotesConfirm(OverlayHost& host, QString title, QString message, QString confirmLabel)
{
    std::vector<AlertAction> actions {
        AlertAction { kNotesDialogCancel, ButtonVariant::Text, false },
        AlertAction { confirmLabel, ButtonVariant::Text, true },
    };
    auto* dialog = new AlertDialog(title, message, std::move(actions));
    // Index 1 is the confirming action, the second in the list above; a change of that order has
    // to be made here too.
    dialog->button(1)->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; }").arg(AppColors::css(ColorScheme::light().error)));
    auto showing = host.showDialogFor<bool>(dialog);
    const std::optional<bool> chosen = co_await std::move(showing);
    // No choice at all counts as a no.
    co_return chosen.value_or(false);
}

} // namespace kestrine
