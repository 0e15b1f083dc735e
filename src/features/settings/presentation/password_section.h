#pragma once

#include "features/settings/presentation/settings_section_card.h"

class QLineEdit;
class QPushButton;

namespace kestrine {

// The settings page's password change: the old and the new password, both masked, and the button.
class PasswordSection final : public SettingsSectionCard {
    Q_OBJECT
public:
    explicit PasswordSection(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(PasswordSection)

    QLineEdit* oldPasswordField() const { return _old; }
    QLineEdit* newPasswordField() const { return _new; }
    QPushButton* changeButton() const { return _change; }

    void setChanging(bool changing);
    void clearFields();

Q_SIGNALS:
    void changeClicked();

private:
    QLineEdit* _old = nullptr;
    QLineEdit* _new = nullptr;
    QPushButton* _change = nullptr;
};

} // namespace kestrine
