#pragma once

#include <QWidget>

class QPushButton;

namespace kestrine {

// What the settings page shows without an account: why there is nothing to set and a way to sign in.
class SettingsLoginPrompt final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsLoginPrompt(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(SettingsLoginPrompt)

    QPushButton* loginButton() const { return _login; }

Q_SIGNALS:
    void loginClicked();

private:
    QPushButton* _login = nullptr;
};

} // namespace kestrine
