/*
 * Asks for one reason for reporting a comment and hands its text back to the caller; sending the
 * report is left to that caller. showCommentReportDialog() gives a new dialog to the overlay host
 * and awaits the result. The dialog ends itself through OverlayHost::close(), with the reason's
 * text on submit and without a value on cancel.
 */
#include "features/community/presentation/detail/comment_report_dialog.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/widgets/button_variant.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/styled_label.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kReportTitle = QStringLiteral("举报评论");
const QString kReportCancel = QStringLiteral("取消");
const QString kReportSubmit = QStringLiteral("提交举报");
// These texts are the result as well as the labels, so rewording one changes what the caller
// receives.
const QStringList kReportReasons { QStringLiteral("广告"), QStringLiteral("水帖"), QStringLiteral("不文明用语"),
    QStringLiteral("其他") };

} // namespace

CommentReportDialog::CommentReportDialog(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(4);
    auto* title = styledLabel(kReportTitle, AppTypography::Role::HeadlineSmall, ColorScheme::light().onSurface, this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    column->addWidget(title);
    column->addSpacing(12);
    // A button group is exclusive by default and offers one signal for all four options, used
    // below to unlock the submit button.
    auto* group = new QButtonGroup(this);
    for (const QString& text : kReportReasons) {
        auto* option = new QRadioButton(text, this);
        option->setFont(AppTypography::font(AppTypography::Role::BodyLarge));
        option->setMinimumHeight(36);
        group->addButton(option);
        column->addWidget(option);
        _reasons.push_back(option);
    }
    column->addSpacing(12);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch(1);
    _cancel = new QPushButton(kReportCancel, this);
    setButtonVariant(_cancel, ButtonVariant::Text);
    connect(_cancel, &QPushButton::clicked, this, [this] { OverlayHost::close(this); });
    row->addWidget(_cancel);
    _submit = new QPushButton(kReportSubmit, this);
    setButtonVariant(_submit, ButtonVariant::Filled);
    _submit->setEnabled(false);
    connect(_submit, &QPushButton::clicked, this, &CommentReportDialog::submit);
    row->addWidget(_submit);
    column->addLayout(row);
    // An exclusive group cannot return to no choice by clicking, so the button is never disabled
    // again. Switching reasons fires this twice, once for each button that changes, with the same
    // effect.
    connect(group, &QButtonGroup::buttonToggled, _submit, [this] { _submit->setEnabled(true); });
}

// Closes with the first checked option and returns at once. With none checked it does nothing and
// the dialog stays open.
void CommentReportDialog::submit()
{
    for (QRadioButton* option : _reasons) {
        if (option->isChecked()) {
            OverlayHost::close(this, option->text());
            return;
        }
    }
}

// QCoro tasks start running when called, so the dialog is requested at the call itself and not
// when the caller awaits.
QCoro::Task<std::optional<QString>> showCommentReportDialog(OverlayHost& host)
{
    QCoro::Task<std::optional<QString>> shown = host.showDialogFor<QString>(new CommentReportDialog());
    co_return co_await std::move(shown);
}

} // namespace kestrine
