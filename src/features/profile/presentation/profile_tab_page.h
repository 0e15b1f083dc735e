#pragma once

#include "core/navigation/page_context.h"
#include "core/providers/provider_container.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <vector>

namespace kestrine {

class ProfileMenuItem;
class ProfileUserCard;

// The shell's fifth tab, "我的": a card of the current learner and the menu of the account's
// pages (settings, membership, sync centre) and the update check. It keeps nothing of its own:
// everything it shows comes from the session.
class ProfilePage final : public QWidget {
    Q_OBJECT
public:
    explicit ProfilePage(PageContext context, QWidget* parent = nullptr);
    ~ProfilePage() override;
    Q_DISABLE_COPY_MOVE(ProfilePage)

    ProfileUserCard* userCard() const { return _userCard; }
    const std::vector<ProfileMenuItem*>& menuItems() const { return _menuItems; }

    // A manual update check in this page's context.
    QCoro::Task<> checkForUpdate();

private:
    void setupLayout();
    QWidget* setupMenu(QWidget* parent);
    void showSession();
    void push(const QString& location);

    PageContext _context;
    ProviderSubscription _sessionSubscription;
    ProfileUserCard* _userCard = nullptr;
    std::vector<ProfileMenuItem*> _menuItems;
};

} // namespace kestrine
