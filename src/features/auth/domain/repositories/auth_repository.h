#pragma once

#include "core/session/account_guard.h"
#include "features/auth/domain/entities/session_snapshot.h"

#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine {

// All account work of the session controller goes through this.
class AuthRepository {
public:
    virtual ~AuthRepository() = default;

    virtual QCoro::Task<SessionSnapshot> restoreSession() = 0;
    virtual QCoro::Task<SessionSnapshot> restoreAnonymousSession() = 0;
    virtual QCoro::Task<QString> getOrCreateAnonymousId() = 0;
    // Signs in and stores the session; the controller then publishes it and binds the device.
    virtual QCoro::Task<SessionSnapshot> login(QString account, QString captchaToken, QString password) = 0;
    // Binds the device's anonymous id to `account` (the one that signed in), with its client, once
    // per device; never fails.
    virtual QCoro::Task<> bindAnonymousDevice(AccountGuard account) = 0;
    virtual QCoro::Task<> registerAccount(QString email, QString nickname, QString password, QString username) = 0;
    virtual QCoro::Task<SessionSnapshot> completeOnboarding(int level) = 0;
    // The user of `account`'s session as the service has it now, asked with that account's client;
    // its local row is written only while the account holds the session (AccountWriteRefused after).
    virtual QCoro::Task<SessionSnapshot> refreshSession(AccountGuard account) = 0;
    // Sends the change with `account`'s client, then refreshes its session as above; none when the
    // account's session ended while the change was sent (the change is the service's by then, and
    // that account's next session shows it).
    virtual QCoro::Task<std::optional<SessionSnapshot>> updateProfile(
        AccountGuard account, int englishLevel, QString nickname)
        = 0;
    virtual QCoro::Task<std::optional<SessionSnapshot>> updateLlmSettings(AccountGuard account, QString apiKey,
        QString endpoint, QString model, QString provider, int maxTokens, double temperature)
        = 0;
};

} // namespace kestrine
