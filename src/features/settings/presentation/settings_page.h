#pragma once

#include "core/navigation/page_context.h"
#include "core/providers/provider_container.h"
#include "core/session/learner_watcher.h"
#include "features/settings/domain/llm_settings_form.h"
#include "shared/held_work/held_work.h"

#include <QByteArray>
#include <QImage>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QStackedWidget;

namespace kestrine {

class EnglishLevelSection;
class LlmSettingsSection;
class PasswordSection;
class ProfileSettingsSection;
class SettingsContent;
class SettingsLoginPrompt;
class SettingsMessageCard;
class ShootSettingsSection;
struct UserSession;

// The learner's account settings on "/profile/settings": profile and avatar, English level,
// password and language-model settings, each sent to the service through the session controller
// or the account client. Outcomes show in message cards on the page. Without an account it asks
// the learner to sign in. When another learner uses the application, the profile the learner before
// edited and did not save (nickname, level, a picked picture) is kept as their draft (`HeldWork`)
// and offered back on this page; passwords and language-model settings are never kept (told).
class SettingsPage final : public QWidget {
    Q_OBJECT
public:
    // The largest avatar file accepted, 2 MiB.
    static constexpr qint64 kAvatarMaxBytes = 2 * 1024 * 1024;

    explicit SettingsPage(PageContext context, QWidget* parent = nullptr);
    ~SettingsPage() override;
    Q_DISABLE_COPY_MOVE(SettingsPage)

    ProfileSettingsSection* profileSection() const { return _profile; }
    EnglishLevelSection* levelSection() const { return _level; }
    PasswordSection* passwordSection() const { return _password; }
    LlmSettingsSection* llmSection() const { return _llm; }
    ShootSettingsSection* shootSection() const { return _shoot; }
    // The page's own outcome cards, above the sections.
    SettingsMessageCard* successCard() const;
    SettingsMessageCard* errorCard() const;
    SettingsContent* content() const { return _content; }
    SettingsLoginPrompt* loginPrompt() const { return _prompt; }
    QWidget* currentView() const;
    QLabel* loadErrorLabel() const { return _loadError; }
    bool hasPendingAvatar() const { return _pendingAvatar.has_value(); }
    // The reload at opening has ended and filled the form.
    bool hasLoaded() const { return _loaded; }
    bool isBusy() const { return _profileBusy || _resetBusy || _passwordBusy || _llmBusy || _picking; }
    HeldWork* heldWork() const { return _held; }

    // Reloads the user from the service (a failure is ignored) and fills the form from the session.
    QCoro::Task<> refreshAndLoad();
    QCoro::Task<> pickAvatar();
    QCoro::Task<> saveProfile();
    QCoro::Task<> resetAvatar();
    QCoro::Task<> savePassword();
    QCoro::Task<> saveLlmSettings();

Q_SIGNALS:
    // The form was filled after the reload at opening.
    void loaded();
    // An action ended, whatever its outcome.
    void actionFinished();

private:
    struct ProfileValues {
        QString nickname;
        int level = 3;
        bool operator==(const ProfileValues&) const = default;
    };
    struct PendingAvatar {
        QByteArray bytes;
        QString fileName;
        QImage image;
    };

    void setupLayout();
    void connectSections();
    void showSession();
    std::optional<UserSession> sessionUser() const;
    // Fills every field the session sets.
    void loadUserData();
    // After a save: the saved values become what the form was loaded with, and every section the
    // learner has not edited since is filled again from the session.
    void reloadUnedited(std::optional<ProfileValues> savedProfile, std::optional<LlmSettingsValues> savedLlm);
    void loadProfile(const UserSession& user);
    void loadLlm(const UserSession& user);
    ProfileValues currentProfile() const;
    bool hasAvatar() const;
    void showAvatar();
    QString resolveImageUrl(const QString& path) const;
    void setPageMessages(std::optional<QString> success, std::optional<QString> error);
    void setProfileBusy(bool busy);
    // The learner's unsaved profile for their draft, and what is never kept.
    void setupHeldWork();
    void learnerChanged();
    std::optional<Json> heldProfile() const;
    std::optional<QString> unkeptFields() const;
    void restoreProfile(const Json& draft);

    PageContext _context;
    ProviderSubscription _sessionSubscription;
    LearnerWatcher _learner;
    HeldWork* _held = nullptr;
    ProfileValues _loadedProfile;
    LlmSettingsValues _loadedLlm;
    std::optional<PendingAvatar> _pendingAvatar;
    bool _profileBusy = false;
    bool _resetBusy = false;
    bool _passwordBusy = false;
    bool _llmBusy = false;
    bool _picking = false;
    bool _loaded = false;

    QStackedWidget* _views = nullptr;
    QWidget* _loading = nullptr;
    QLabel* _loadError = nullptr;
    SettingsLoginPrompt* _prompt = nullptr;
    SettingsContent* _content = nullptr;
    ProfileSettingsSection* _profile = nullptr;
    EnglishLevelSection* _level = nullptr;
    PasswordSection* _password = nullptr;
    LlmSettingsSection* _llm = nullptr;
    ShootSettingsSection* _shoot = nullptr;
};

} // namespace kestrine
