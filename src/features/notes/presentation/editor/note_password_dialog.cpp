#include "features/notes/presentation/editor/note_password_dialog.h"

#include "core/design_system/tokens/app_colors.h"
#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kPasswordTitle = QStringLiteral("解密查看");
const QString kPasswordPrompt = QStringLiteral("请输入加密密码：");
const QString kPasswordLabel = QStringLiteral("密码");
const QString kPasswordCancel = QStringLiteral("取消");
const QString kPasswordConfirm = QStringLiteral("解密");

} // namespace

NotePasswordDialog::NotePasswordDialog(QWidget* parent)
    : QWidget(parent)
{
    const ColorScheme& scheme = ColorScheme::light();
    setMinimumWidth(320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(8);
    auto* title = styledLabel(kPasswordTitle, AppTypography::Role::HeadlineSmall, scheme.onSurface, this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    column->addWidget(title);
    column->addSpacing(8);
    column->addWidget(styledLabel(kPasswordPrompt, AppTypography::Role::BodyMedium, scheme.onSurfaceVariant, this));
    auto* label = styledLabel(kPasswordLabel, AppTypography::Role::LabelMedium, scheme.onSurfaceVariant, this);
    column->addWidget(label);
    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("notePasswordField"));
    _field->setEchoMode(QLineEdit::Password);
    _field->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; padding: 8px; }"));
    _field->setInputMethodHints(
        Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    _field->setContextMenuPolicy(Qt::NoContextMenu);
    label->setBuddy(_field);
    column->addWidget(_field);
    column->addSpacing(12);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch(1);
    _cancel = new QPushButton(kPasswordCancel, this);
    setButtonVariant(_cancel, ButtonVariant::Text);
    connect(_cancel, &QPushButton::clicked, this, [this] { OverlayHost::close(this); });
    row->addWidget(_cancel);
    _confirm = new QPushButton(kPasswordConfirm, this);
    setButtonVariant(_confirm, ButtonVariant::Filled);
    connect(_confirm, &QPushButton::clicked, this, &NotePasswordDialog::confirm);
    connect(_field, &QLineEdit::returnPressed, this, &NotePasswordDialog::confirm);
    row->addWidget(_confirm);
    column->addLayout(row);
    _field->setFocus();
}

void NotePasswordDialog::confirm()
{
    if (_field->text().isEmpty()) {
        return;
    }
    const QString password = _field->text();
    _field->clear();
    OverlayHost::close(this, password);
}

} // namespace kestrine
