#pragma once

#include "core/errors/app_failure.h"
#include "core/providers/providers.h"
#include "features/auth/domain/entities/session_snapshot.h"
#include "features/auth/domain/repositories/account_settings_service.h"
#include "features/auth/domain/repositories/auth_repository.h"

#include <QMetaObject>
#include <QPointer>

#include <exception>
#include <memory>
#include <optional>

namespace kestrine {

class Executor;
class HttpClient;

std::shared_ptr<AuthRepository> buildAuthRepository(Ref& ref);

// The account repository for the run; rebuilt when the database is (after a restore from backup).
// It is also the device's anonymous-id source (anonymousIdSourceProvider, defined beside it).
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

// Who is using the application: loading until the start-up restore ends, then a snapshot.
class SessionController : public AsyncNotifier<SessionSnapshot> {
public:
    // How long the start-up restore may take before the local learner is shown.
    static constexpr std::chrono::milliseconds kRestoreLimit { 12'000 };

    QCoro::Task<SessionSnapshot> build() override;

    QCoro::Task<> login(QString account, QString captchaToken, QString password);
    QCoro::Task<> registerAccount(QString email, QString nickname, QString password, QString username);
    QCoro::Task<> completeOnboarding(int level);
    QCoro::Task<> fetchMe();
    QCoro::Task<> updateProfile(int englishLevel, QString nickname);
    QCoro::Task<> updateLlmSettings(
        QString apiKey, QString endpoint, int maxTokens, QString model, QString provider, double temperature);

private:
    QCoro::Task<SessionSnapshot> restoreWithFallback(std::shared_ptr<AuthRepository> repository);
    void setSnapshot(SessionSnapshot snapshot) { setState(AsyncValue<SessionSnapshot>::data(std::move(snapshot))); }

    // Bumped by every expiry; a restore that saw one land meanwhile must not bring the old user back.
    int _expiries = 0;
};

inline const AsyncNotifierProvider<SessionController> sessionControllerProvider(
    [] { return std::make_unique<SessionController>(); });

// The user id of the signed-in learner, -1 without one (or for the local learner). Changes only
// when another learner signs in or out, not with every save of the profile, so data of one account
// that watches it is loaded again exactly when the account changes.
qint64 sessionOwner(Ref& ref);
inline const Provider<qint64> sessionOwnerProvider(sessionOwner);

// The account a session state holds: the signed-in user's id (a session without a user counts as
// signed in, with the owner id -1); none while the session loads and for the local learner.
std::optional<qint64> signedInAccount(const AsyncValue<SessionSnapshot>& session);

// A write of sync work refused because the account it was for no longer holds the session: what
// came from the service for that account is not stored. (A request refused for the same reason is
// HttpException::accountChanged: nothing was sent.) The text form is the sentence screens show.
class AccountWriteRefused final : public AppException {
public:
    AccountWriteRefused()
        : AppException(QStringLiteral("登录的账号已切换，收到的内容未保存"))
    {
    }
    QString toString() const override { return message(); }
};

// A piece of sync work (a pull, a run of the queue, a note's push, an upload, a delete) bound to
// the account it began for: its requests go out only through `client()`, which states the account
// on each of them (so only that account's token goes on) and sends nothing once the account is no
// longer the session's; its writes go through `writesTo`, which refuses them from then on. Both
// ask `holds()`. Once the account was found gone the guard stays so, even when the account signs in
// again: the work stops and that account's next work starts afresh. Copies share that state.
class AccountGuard final {
public:
    // Bound to nothing: never holds.
    AccountGuard() = default;
    AccountGuard(ProviderContainer& container, qint64 account);

    // The account the session holds now (`signedInAccount`).
    static std::optional<qint64> sessionAccount(ProviderContainer& container);
    // Bound to the account the session holds now; none when nobody is signed in.
    static std::optional<AccountGuard> ofSession(ProviderContainer& container);
    // Whether a failure is the end of the account's session (a request refused unsent, or a write
    // refused: AccountWriteRefused), rather than a failure of the work itself.
    static bool isAccountGone(const std::exception_ptr& failure);

    qint64 account() const { return _account; }
    // Whether the account is still the session's (and always was since the guard was made).
    bool holds() const;
    // Before a request: throws HttpException::accountChanged unless the account holds.
    void require() const;
    // Before a write of what came for the account: throws AccountWriteRefused unless it holds.
    void requireToWrite() const;
    // The shared client for this account: every request states it and is asked about first.
    std::shared_ptr<HttpClient> client() const;
    // Statements through `db`, each write asked about first (`requireToWrite`).
    std::shared_ptr<Executor> writesTo(std::shared_ptr<Executor> db) const;

private:
    QPointer<ProviderContainer> _container;
    qint64 _account = -1;
    std::shared_ptr<bool> _gone = std::make_shared<bool>(true);
};

} // namespace kestrine
