#pragma once

#include "core/errors/app_failure.h"
#include "core/identity/session_learner.h"
#include "core/providers/providers.h"
#include "features/auth/domain/entities/session_snapshot.h"
#include "features/auth/domain/repositories/account_settings_service.h"
#include "features/auth/domain/repositories/auth_repository.h"

#include <QMetaObject>

#include <memory>
#include <optional>

namespace kestrine {

class AccountGuard;
class Executor;
class HttpClient;

std::shared_ptr<AuthRepository> buildAuthRepository(Ref& ref);

// The account repository for the run; rebuilt when the database is (after a restore from backup).
// It is also the device's anonymous-id source (anonymousIdSourceProvider, wired to it in
// app/session_wiring.cpp).
inline const Provider<std::shared_ptr<AuthRepository>> authRepositoryProvider(buildAuthRepository);

// The captcha check talks to the service without a session: no token header, no anonymous token,
// no expiry handling, no fallback resolution.
std::shared_ptr<HttpClient> createNoAuthHttpClient(Ref& ref);
inline const Provider<std::shared_ptr<HttpClient>> noAuthDioProvider(createNoAuthHttpClient);

// The password and avatar calls of the settings page, over the shared client; built again when
// that client is.
std::shared_ptr<AccountSettingsService> buildAccountSettingsService(Ref& ref);
inline const Provider<std::shared_ptr<AccountSettingsService>> accountSettingsServiceProvider(
    buildAccountSettingsService);

// How the session controller answers who holds the session and whether its start-up restore has
// ended (`SessionLearner`, `sessionSettledProvider`); the application wires it in
// (app/session_wiring.cpp).
SessionPublisher controllerSessionPublisher();

// Who is using the application: loading until the start-up restore ends, then a snapshot.
class SessionController : public AsyncNotifier<SessionSnapshot> {
public:
    // How long the start-up restore may take before the local learner is shown.
    static constexpr std::chrono::milliseconds kRestoreLimit { 12'000 };

    QCoro::Task<SessionSnapshot> build() override;

    QCoro::Task<> login(QString account, QString captchaToken, QString password);
    QCoro::Task<> registerAccount(QString email, QString nickname, QString password, QString username);
    QCoro::Task<> completeOnboarding(int level);
    // Reloads the user of the learner's session (`fetchMe` of the guard of the learner of the moment).
    QCoro::Task<> fetchMe();
    // The account's user, sent for, stored and published only while `account` holds the session;
    // once it has gone, it fails unsent or with AccountWriteRefused and publishes nothing.
    QCoro::Task<> fetchMe(AccountGuard account);
    // A change of the account's profile or model settings, sent with its client (unsent once it has
    // gone); the session is reloaded as by fetchMe, and not at all when the account went while the
    // change was sent: the change is the service's, and that account's next session shows it.
    QCoro::Task<> updateProfile(AccountGuard account, int englishLevel, QString nickname);
    QCoro::Task<> updateLlmSettings(AccountGuard account, QString apiKey, QString endpoint, int maxTokens,
        QString model, QString provider, double temperature);

private:
    // Publishes whose session this is (`SessionLearner`).
    friend SessionPublisher controllerSessionPublisher();
    // The learner a session state holds: loading until a snapshot came (a session that loads again
    // keeps the one before), nobody without a user, the local learner, or the signed-in account.
    static Learner learnerOf(const AsyncValue<SessionSnapshot>& session);

    QCoro::Task<SessionSnapshot> restoreWithFallback(std::shared_ptr<AuthRepository> repository);
    // Publishes the snapshot of `account`'s work while the account holds the session.
    void publishFor(const AccountGuard& account, SessionSnapshot snapshot);
    void setSnapshot(SessionSnapshot snapshot) { setState(AsyncValue<SessionSnapshot>::data(std::move(snapshot))); }

    // Bumped by every expiry; a restore that saw one land meanwhile must not bring the old user back.
    int _expiries = 0;
};

inline const AsyncNotifierProvider<SessionController> sessionControllerProvider(
    [] { return std::make_unique<SessionController>(); });

} // namespace kestrine
