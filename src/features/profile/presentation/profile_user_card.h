#pragma once

#include "core/design_system/widgets/app_card.h"

#include <optional>

class QLabel;
class QPushButton;

namespace kestrine {

class NetworkImageView;
struct UserSession;

// The profile tab's card of the current learner: the avatar, the name, the e-mail address of a
// signed-in user, and for the local learner a button to sign in.
class ProfileUserCard final : public AppCard {
    Q_OBJECT
public:
    explicit ProfileUserCard(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ProfileUserCard)

    // Shows `user` (none while the session loads); `local` says whether it is the local learner.
    void showUser(const std::optional<UserSession>& user, bool local);

    NetworkImageView* avatar() const { return _avatar; }
    QLabel* nameLabel() const { return _name; }
    QLabel* emailLabel() const { return _email; }
    QPushButton* loginButton() const { return _login; }

Q_SIGNALS:
    void loginClicked();

private:
    NetworkImageView* _avatar = nullptr;
    QLabel* _name = nullptr;
    QLabel* _email = nullptr;
    QPushButton* _login = nullptr;
};

} // namespace kestrine
