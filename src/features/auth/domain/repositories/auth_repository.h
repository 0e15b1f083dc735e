#pragma once

#include "features/auth/domain/entities/session_snapshot.h"

#include <qcoro/qcorotask.h>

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
    // Binds the device's anonymous id to the account that holds the session, once per device;
    // never fails.
    virtual QCoro::Task<> bindAnonymousDevice() = 0;
    virtual QCoro::Task<> registerAccount(QString email, QString nickname, QString password, QString username) = 0;
    virtual QCoro::Task<SessionSnapshot> completeOnboarding(int level) = 0;
    virtual QCoro::Task<SessionSnapshot> refreshSession() = 0;
    virtual QCoro::Task<SessionSnapshot> updateProfile(int englishLevel, QString nickname) = 0;
    virtual QCoro::Task<SessionSnapshot> updateLlmSettings(
        QString apiKey, QString endpoint, QString model, QString provider, int maxTokens, double temperature)
        = 0;
};

} // namespace kestrine
