/*
 * Lays out the avatar row, the nickname field and the save button, and passes clicks on as three
 * signals without acting on them. The progress comes back through setSaving, setResetShown and
 * setResetting, which write straight to the widgets, so no separate state has to be kept in step.
 * Saving and resetting are independent: neither setter touches the other's button.
 */
#include "features/settings/presentation/profile_settings_section.h"

#include "core/design_system/tokens/app_typography.h"
#include "core/design_system/widgets/button_variant.h"
#include "features/settings/presentation/settings_avatar.h"
#include "features/settings/presentation/settings_fields.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kestrine {

namespace {

const QString kProfileTitle = QStringLiteral("个人信息");
const QString kProfileUploadIdle = QStringLiteral("点击上传头像");
const QString kProfileUploading = QStringLiteral("上传中...");
const QString kProfileAvatarHint = QStringLiteral("支持 JPG、PNG、WebP 格式，建议 200×200 像素，不超过 2MB");
const QString kProfileResetAvatar = QStringLiteral("恢复默认头像");
const QString kProfileNicknameLabel = QStringLiteral("昵称");
const QString kProfileNicknameHint = QStringLiteral("你的昵称");
const QString kProfileSave = QStringLiteral("保存资料");

} // namespace

ProfileSettingsSection::ProfileSettingsSection(QWidget* parent)
    : SettingsSectionCard(kProfileTitle, 0, parent)
{
    setObjectName(QStringLiteral("profileSettingsSection"));
    auto* row = new QHBoxLayout();
    row->setSpacing(16);
    _avatar = new SettingsAvatar(this);
    connect(_avatar, &SettingsAvatar::clicked, this, &ProfileSettingsSection::avatarClicked);
    row->addWidget(_avatar, 0, Qt::AlignTop);

    auto* notes = new QVBoxLayout();
    notes->setSpacing(4);
    _upload = new QLabel(kProfileUploadIdle, this);
    _upload->setFont(AppTypography::font(AppTypography::Role::TitleSmall));
    notes->addWidget(_upload);
    notes->addWidget(settingsNote(kProfileAvatarHint, this));
    _reset = new QPushButton(kProfileResetAvatar, this);
    _reset->setObjectName(QStringLiteral("resetAvatarButton"));
    setButtonVariant(_reset, ButtonVariant::Text);
    _reset->setCursor(Qt::PointingHandCursor);
    _reset->setStyleSheet(QStringLiteral("min-height: 28px; padding: 0 8px;"));
    connect(_reset, &QPushButton::clicked, this, &ProfileSettingsSection::resetClicked);
    notes->addWidget(_reset, 0, Qt::AlignLeft);
    // Hidden until setResetShown(true), so no reset is offered before the owner knows whether
    // there is an avatar to reset. A hidden widget takes no room in the layout.
    _reset->hide();
    // The notes take all the spare width, while the avatar keeps its own size.
    row->addLayout(notes, 1);
    body()->addLayout(row);

    body()->addWidget(settingsFieldLabel(kProfileNicknameLabel, this));
    // No edit signal is connected here, so the nickname has to be read from the field when the
    // profile is saved.
    _nickname = settingsTextField(kProfileNicknameHint, QStringLiteral("nicknameField"), this);
    body()->addWidget(_nickname);

    _save = new QPushButton(kProfileSave, this);
    _save->setObjectName(QStringLiteral("saveProfileButton"));
    setButtonVariant(_save, ButtonVariant::Filled);
    _save->setCursor(Qt::PointingHandCursor);
    connect(_save, &QPushButton::clicked, this, &ProfileSettingsSection::saveClicked);
    body()->addWidget(_save);
}

// The upload text covers the whole save, whether or not a picture was picked. The nickname field
// stays editable meanwhile.
void ProfileSettingsSection::setSaving(bool saving)
{
    _upload->setText(saving ? kProfileUploading : kProfileUploadIdle);
    _avatar->setBlocked(saving);
    _save->setEnabled(!saving);
}

void ProfileSettingsSection::setResetShown(bool shown)
{
    _reset->setVisible(shown);
}

// Disabling instead of hiding keeps the link in place, so the notes do not shift during a reset.
void ProfileSettingsSection::setResetting(bool resetting)
{
    _reset->setEnabled(!resetting);
}

} // namespace kestrine
