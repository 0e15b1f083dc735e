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
    virtual QCoro::Task<SessionSnapshot> login(QString account, QString captchaToken, QString password) = 0;
    virtual QCoro::Task<> registerAccount(QString email, QString nickname, QString password, QString username) = 0;
    virtual QCoro::Task<SessionSnapshot> completeOnboarding(int level) = 0;
    virtual QCoro::Task<SessionSnapshot> refreshSession() = 0;
    virtual QCoro::Task<SessionSnapshot> updateProfile(int englishLevel, QString nickname) = 0;
    virtual QCoro::Task<SessionSnapshot> updateLlmSettings(
        QString apiKey, QString endpoint, QString model, QString provider, int maxTokens, double temperature)
        = 0;
};

} // namespace kestrine
