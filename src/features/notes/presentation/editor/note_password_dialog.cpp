/*
 * Asks for a password in one of two ways, sharing the widgets made by build. The plain dialog goes
 * through confirm, which closes it and hands the password to the caller. The dialog of a request
 * goes through submit, which checks the input and starts runSubmit; that awaits the request's work
 * and either closes the dialog with true or shows the failure. In this second way _busy and _error
 * hold the state, and refresh carries them over to the widgets.
 */
#include "features/notes/presentation/editor/note_password_dialog.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "shared/widgets/busy_spinner.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kPasswordTitle = QStringLiteral("解密查看");
const QString kPasswordPrompt = QStringLiteral("请输入加密密码：");
const QString kPasswordLabel = QStringLiteral("密码");
const QString kPasswordCancel = QStringLiteral("取消");
const QString kPasswordConfirm = QStringLiteral("解密");
const QString kPasswordRepeatLabel = QStringLiteral("确认密码");
const QString kPasswordMismatch = QStringLiteral("密码不一致或为空");

} // namespace

// Rethrows the stored exception to sort it by type, so failure must hold one; runSubmit calls this
// only after it has caught something.
QString notePasswordFailureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AppException& error) {
        return error.message();
    } catch (...) {
        return errorText(std::current_exception());
    }
}

NotePasswordDialog::NotePasswordDialog(QWidget* parent)
    : QWidget(parent)
{
    // build creates the widgets, so it has to run before the connects.
    build(kPasswordTitle, kPasswordPrompt, kPasswordConfirm, false);
    connect(_confirm, &QPushButton::clicked, this, &NotePasswordDialog::confirm);
    connect(_field, &QLineEdit::returnPressed, this, &NotePasswordDialog::confirm);
    connect(_cancel, &QPushButton::clicked, this, [this] { OverlayHost::close(this); });
}

NotePasswordDialog::NotePasswordDialog(NotePasswordRequest request, QWidget* parent)
    : QWidget(parent)
    , _request(std::move(request))
{
    // The parameter has been moved from by now, so the texts are read from the member.
    build(_request->title, _request->message, _request->confirmLabel, _request->requireConfirm);
    connect(_confirm, &QPushButton::clicked, this, &NotePasswordDialog::submit);
    connect(_field, &QLineEdit::returnPressed, this, &NotePasswordDialog::submit);
    connect(_cancel, &QPushButton::clicked, this, [this] { OverlayHost::close(this, false); });
}

QCoro::Task<bool> NotePasswordDialog::run(OverlayHost& host, NotePasswordRequest request)
{
    auto showing
        = host.showDialogFor<bool>(new NotePasswordDialog(std::move(request)), { .barrierDismissible = false });
    const std::optional<bool> result = co_await std::move(showing);
    // A dialog closed without a value counts as not done, the same as a cancel.
    co_return result.value_or(false);
}

void NotePasswordDialog::build(
    const QString& titleText, const QString& message, const QString& confirmLabel, bool requireConfirm)
{
    const ColorScheme& scheme = ColorScheme::light();
    setMinimumWidth(320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(8);
    auto* title = styledLabel(titleText, AppTypography::Role::HeadlineSmall, scheme.onSurface, this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    column->addWidget(title);
    column->addSpacing(8);
    auto* prompt = styledLabel(message, AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, this);
    // Keeps a message that happens to contain markup from being rendered as rich text.
    prompt->setTextFormat(Qt::PlainText);
    prompt->setWordWrap(true);
    column->addWidget(prompt);
    // Appends a label and its field to the column, so the order of calls sets the order on screen.
    const auto addField = [&](const QString& labelText, const QString& name) {
        auto* label = styledLabel(labelText, AppTypography::Role::LabelMedium, scheme.onSurfaceVariant, this);
        column->addWidget(label);
        auto* field = new QLineEdit(this);
        field->setObjectName(name);
        field->setEchoMode(QLineEdit::Password);
        field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; padding: 8px; }"));
        field->setInputMethodHints(
            Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
        field->setContextMenuPolicy(Qt::NoContextMenu);
        label->setBuddy(field);
        column->addWidget(field);
        return field;
    };
    _field = addField(kPasswordLabel, QStringLiteral("notePasswordField"));
    // Without this _confirmField stays null, which refresh checks for; submit reads it only when
    // requireConfirm is set.
    if (requireConfirm) {
        _confirmField = addField(kPasswordRepeatLabel, QStringLiteral("notePasswordConfirmField"));
    }
    _errorLabel = new QLabel(this);
    _errorLabel->setObjectName(QStringLiteral("notePasswordError"));
    _errorLabel->setTextFormat(Qt::PlainText);
    _errorLabel->setWordWrap(true);
    QFont errorFont = _errorLabel->font();
    errorFont.setPixelSize(13);
    _errorLabel->setFont(errorFont);
    _errorLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::css(scheme.error)));
    _errorLabel->hide();
    column->addWidget(_errorLabel);
    _spinner = new BusySpinner(18, 2, AppColors::color(scheme.primary), this);
    _spinner->hide();
    column->addSpacing(4);
    column->addWidget(_spinner, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch(1);
    _cancel = new QPushButton(kPasswordCancel, this);
    setButtonVariant(_cancel, ButtonVariant::Text);
    row->addWidget(_cancel);
    _confirm = new QPushButton(confirmLabel, this);
    setButtonVariant(_confirm, ButtonVariant::Filled);
    row->addWidget(_confirm);
    column->addLayout(row);
    _field->setFocus();
}

void NotePasswordDialog::submit()
{
    // The button and the Return key both lead here; the flag keeps a second run from starting
    // while one is under way.
    if (_busy || !_request) {
        return;
    }
    _error.reset();
    const QString password = _field->text();
    // With requireConfirm, two different entries are refused and so are two empty ones. Without it
    // any text goes to the work, even an empty one, and the work decides.
    const bool valid = !_request->requireConfirm || (!password.isEmpty() && password == _confirmField->text());
    if (!valid) {
        _error = kPasswordMismatch;
        refresh();
        return;
    }
    _busy = true;
    refresh();
    // The task is not awaited: it starts at once and goes on by itself, reporting through the
    // dialog's state.
    runSubmit(password);
}

QCoro::Task<> NotePasswordDialog::runSubmit(QString password)
{
    // The dialog may be deleted while the work is awaited. After the await no member may be
    // touched until this pointer has been checked.
    const QPointer<NotePasswordDialog> self = this;
    std::exception_ptr failure;
    // Covers both a throw from the call to onSubmit itself and one that comes out of the awaited
    // task.
    try {
        auto working = _request->onSubmit(password);
        co_await std::move(working);
    } catch (...) {
        failure = std::current_exception();
    }
    password.fill(QChar(0));
    if (!self) {
        co_return;
    }
    if (!failure) {
        // _busy stays true here, so nothing can be submitted again while the dialog closes.
        OverlayHost::close(this, true);
        co_return;
    }
    // The typed text is left in the field, so the user can correct it and try again.
    _busy = false;
    _error = notePasswordFailureText(failure);
    refresh();
}

// Has to follow each change of _busy or _error that should be seen. While busy, cancel is disabled
// as well, so the user cannot close the dialog with it in the middle of the work.
void NotePasswordDialog::refresh()
{
    _field->setEnabled(!_busy);
    if (_confirmField) {
        _confirmField->setEnabled(!_busy);
    }
    _confirm->setEnabled(!_busy);
    _cancel->setEnabled(!_busy);
    _errorLabel->setText(_error.value_or(QString()));
    _errorLabel->setVisible(_error.has_value());
    _spinner->setVisible(_busy);
}

void NotePasswordDialog::confirm()
{
    // An empty field leaves the dialog open and shows no message.
    if (_field->text().isEmpty()) {
        return;
    }
    // The text is copied out before the field is cleared, since the copy is what the dialog closes
    // with.
    const QString password = _field->text();
    _field->clear();
    OverlayHost::close(this, password);
}

} // namespace kestrine
