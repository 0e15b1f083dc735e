#pragma once

#include "features/settings/presentation/settings_section_card.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrine {

class SettingsAvatar;

// The settings page's profile section: the avatar with its upload note and reset link, the
// nickname and the button that saves the profile (nickname and English level).
class ProfileSettingsSection final : public SettingsSectionCard {
    Q_OBJECT
public:
    explicit ProfileSettingsSection(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ProfileSettingsSection)

    SettingsAvatar* avatar() const { return _avatar; }
    QLineEdit* nicknameField() const { return _nickname; }
    QPushButton* saveButton() const { return _save; }
    QPushButton* resetButton() const { return _reset; }
    QLabel* uploadLabel() const { return _upload; }

    // While the profile is saved: "上传中...", the avatar ignores clicks and the button waits.
    void setSaving(bool saving);
    // The reset link shows only when there is a stored avatar and no picked one.
    void setResetShown(bool shown);
    void setResetting(bool resetting);

Q_SIGNALS:
    void avatarClicked();
    void saveClicked();
    void resetClicked();

private:
    SettingsAvatar* _avatar = nullptr;
    QLabel* _upload = nullptr;
    QPushButton* _reset = nullptr;
    QLineEdit* _nickname = nullptr;
    QPushButton* _save = nullptr;
};

} // namespace kestrine
