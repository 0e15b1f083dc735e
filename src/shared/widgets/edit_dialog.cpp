/*
 * Lays out a title, a scrolling form and two buttons, and runs the save as a coroutine. _saving
 * and _error hold the state and refresh copies them to the widgets, so whoever changes either must
 * call refresh afterwards. A click on the save button goes through startSave to save, which awaits
 * the action and then either closes the overlay with true or records a message and leaves the form
 * ready for another try.
 */
#include "shared/widgets/edit_dialog.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "core/errors/app_failure.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrine {

const QString EditDialog::kCancelLabel = QStringLiteral("取消");
const QString EditDialog::kSaveLabel = QStringLiteral("保存");
const QString EditDialog::kSavingLabel = QStringLiteral("保存中…");
const QString EditDialog::kSaveFailedMessage = QStringLiteral("保存失败，请重试。草稿已保留。");

namespace {
constexpr int kFormWidth = 440;
}

EditDialog::EditDialog(
    QString title, BodyBuilder bodyBuilder, SaveAction onSave, std::vector<QObject*> controllers, QWidget* parent)
    : QWidget(parent)
    , _onSave(std::move(onSave))
{
    setObjectName(QStringLiteral("editDialog"));
    // Kept as guarded pointers: a controller that something else deletes first reads as null in
    // the destructor and is not deleted twice.
    for (QObject* controller : controllers) {
        _controllers.emplace_back(controller);
    }
    const ColorScheme& scheme = ColorScheme::light();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto* titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("editDialogTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setFont(AppTypography::font(AppTypography::Role::HeadlineSmall));
    titleLabel->setWordWrap(true);
    QPalette titlePalette = titleLabel->palette();
    titlePalette.setColor(QPalette::WindowText, AppColors::color(scheme.onSurface));
    titleLabel->setPalette(titlePalette);
    layout->addWidget(titleLabel);

    // The form and, below it, the last save's failure, scrolling together when the window is short.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    auto* column = new QWidget(scroll);
    column->setObjectName(QStringLiteral("editDialogColumn"));
    column->setFixedWidth(kFormWidth);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(12);
    // The builder runs while the dialog is half built: errorLabel(), cancelButton() and
    // saveButton() still return null, so it must not use them yet.
    _body = bodyBuilder ? bodyBuilder(*this) : nullptr;
    if (_body) {
        columnLayout->addWidget(_body);
    }
    _errorLabel = new QLabel(column);
    _errorLabel->setObjectName(QStringLiteral("editDialogError"));
    _errorLabel->setTextFormat(Qt::PlainText);
    _errorLabel->setWordWrap(true);
    _errorLabel->setFont(AppTypography::font(AppTypography::Role::BodyMedium));
    QPalette errorPalette = _errorLabel->palette();
    errorPalette.setColor(QPalette::WindowText, AppColors::color(scheme.error));
    _errorLabel->setPalette(errorPalette);
    // A hidden label takes no room in the layout, so the form shows no gap until a save has
    // failed.
    _errorLabel->hide();
    columnLayout->addWidget(_errorLabel);
    columnLayout->addStretch(1);
    scroll->setWidget(column);
    // The form lies on the dialog's surface: neither the viewport nor the column (which setWidget
    // makes opaque) paints the page's background colour.
    scroll->viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    scroll->setFixedWidth(kFormWidth);
    layout->addWidget(scroll, 1);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch(1);
    _cancelButton = new QPushButton(kCancelLabel, this);
    _cancelButton->setObjectName(QStringLiteral("editDialogCancel"));
    setButtonVariant(_cancelButton, ButtonVariant::Text);
    connect(_cancelButton, &QPushButton::clicked, this, [this]() {
        if (!_saving) {
            // Closing without a value is what gives the caller of open none instead of true.
            OverlayHost::close(this);
        }
    });
    row->addWidget(_cancelButton);
    _saveButton = new QPushButton(kSaveLabel, this);
    _saveButton->setObjectName(QStringLiteral("editDialogSave"));
    setButtonVariant(_saveButton, ButtonVariant::Filled);
    connect(_saveButton, &QPushButton::clicked, this, &EditDialog::startSave);
    row->addWidget(_saveButton);
    layout->addLayout(row);

    // The scroll area takes the column's natural height, up to what the window allows.
    scroll->setMinimumHeight(qMin(column->sizeHint().height(), 480));
}

EditDialog::~EditDialog()
{
    // The form's widgets are children and are deleted later, by the base class, so they still
    // exist while the controllers go. Deleting a null pointer does nothing.
    for (const QPointer<QObject>& controller : _controllers) {
        delete controller.data();
    }
}

QCoro::Task<std::optional<bool>> EditDialog::open(OverlayHost& host, EditDialog* dialog, DialogOptions options)
{
    return host.showDialogFor<bool>(dialog, options);
}

void EditDialog::startSave()
{
    if (_saving) {
        return;
    }
    // Runs on by itself; the dialog's QPointer tells it when the dialog has gone.
    save();
}

QCoro::Task<> EditDialog::save()
{
    QPointer<EditDialog> self(this);
    // A copy in this frame, so the action outlives a dialog that closes while it runs.
    SaveAction action = _onSave;
    // Set before the action starts, so the buttons are already disabled while it runs and the
    // message of an earlier failure is gone.
    _saving = true;
    _error.reset();
    refresh();

    // The exception is only stored here. Turning it into a message writes to the dialog, which may
    // have been deleted during the wait, so that has to come after the test of self.
    std::exception_ptr failure;
    try {
        // An empty action counts as a successful save: the dialog closes with true.
        if (action) {
            QCoro::Task<> task = action();
            co_await std::move(task);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (!failure) {
        _saving = false;
        OverlayHost::close(this, true);
        refresh();
        co_return;
    }
    try {
        // Thrown again only to sort it by type: an ArgumentError shows its own message, anything
        // else the general one.
        std::rethrow_exception(failure);
    } catch (const ArgumentError& error) {
        _error = error.message();
    } catch (...) {
        _error = kSaveFailedMessage;
    }
    _saving = false;
    refresh();
}

void EditDialog::refresh()
{
    _cancelButton->setEnabled(!_saving);
    _saveButton->setEnabled(!_saving);
    _saveButton->setText(_saving ? kSavingLabel : kSaveLabel);
    _errorLabel->setText(_error.value_or(QString()));
    // Follows whether there is an error, not whether its text is empty.
    _errorLabel->setVisible(_error.has_value());
}

} // namespace kestrine
