#pragma once

#include "core/network/anonymous_id_source.h"
#include "core/storage/secure_keys.h"
#include "features/auth/data/remote/auth_remote_service.h"
#include "features/auth/domain/repositories/auth_repository.h"

#include <functional>
#include <memory>

namespace kestrine {

class AppDatabase;
class Clock;
class Executor;
class HttpClient;
class SessionStore;
struct LocalUser;
namespace platform {
class SecureStorage;
}

// Joins the session store, the local users and metadata tables and the account service.
class AuthRepositoryImpl final : public AuthRepository, public AnonymousIdSource {
public:
    AuthRepositoryImpl(std::shared_ptr<AppDatabase> database, std::shared_ptr<SessionStore> sessionStore,
        std::shared_ptr<HttpClient> client, std::shared_ptr<platform::SecureStorage> secureStorage,
        std::shared_ptr<Clock> clock);

    QCoro::Task<SessionSnapshot> restoreSession() override;
    QCoro::Task<SessionSnapshot> restoreAnonymousSession() override;
    QCoro::Task<QString> getOrCreateAnonymousId() override;
    QCoro::Task<SessionSnapshot> login(QString account, QString captchaToken, QString password) override;
    QCoro::Task<> registerAccount(QString email, QString nickname, QString password, QString username) override;
    QCoro::Task<SessionSnapshot> completeOnboarding(int level) override;
    QCoro::Task<SessionSnapshot> refreshSession(AccountGuard account) override;
    QCoro::Task<std::optional<SessionSnapshot>> updateProfile(
        AccountGuard account, int englishLevel, QString nickname) override;
    QCoro::Task<std::optional<SessionSnapshot>> updateLlmSettings(AccountGuard account, QString apiKey,
        QString endpoint, QString model, QString provider, int maxTokens, double temperature) override;

    QCoro::Task<QString> getAnonymousToken();
    // Binds the anonymous id to the signed-in account once per device; service failures are dropped.
    QCoro::Task<> bindAnonymousDevice(AccountGuard account) override;

private:
    QCoro::Task<std::optional<LocalUser>> findLocalUser(qint64 id);
    QCoro::Task<std::optional<LocalUser>> findLocalUserQuietly(qint64 id);
    QCoro::Task<UserSession> mapUser(LocalUser row);
    // The session of `account` after a change of it was sent: refreshed while the account holds it.
    QCoro::Task<std::optional<SessionSnapshot>> refreshAfterChange(AccountGuard account);
    // The user's row through `db`, then its API key in the secure store once `beforeKey` allows it.
    QCoro::Task<> upsertLocalUser(UserSession user, Executor& db, std::function<void()> beforeKey = {});

    std::shared_ptr<AppDatabase> _database;
    std::shared_ptr<SessionStore> _sessionStore;
    // Sign-in, registration and the anonymous token: for nobody's account.
    std::shared_ptr<AuthRemoteService> _remote;
    // A user's language-model API key is kept under `Stores::llmApiKey`.
    SecureKeys _secureStorage;
    std::shared_ptr<Clock> _clock;
};

} // namespace kestrine
