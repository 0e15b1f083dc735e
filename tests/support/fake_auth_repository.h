/*
 * Stands in for the account repository in page tests. Login, registration and onboarding keep
 * their arguments in public lists and can be made to fail through `failure`; the other operations
 * finish at once with fixed answers and record nothing.
 */
#pragma once

#include "features/auth/domain/repositories/auth_repository.h"

#include <exception>
#include <vector>

namespace kestrine::test {

// An account repository that records what the pages asked of it and answers as told.
class FakeAuthRepository final : public AuthRepository {
public:
    struct LoginCall {
        QString account;
        QString captchaToken;
        QString password;
    };
    struct RegisterCall {
        QString email;
        QString nickname;
        QString password;
        QString username;
    };

    // Each list grows in call order, so its size tells how often a page asked.
    std::vector<LoginCall> logins;
    std::vector<RegisterCall> registrations;
    std::vector<int> onboardingLevels;
    // Thrown by the next call when set.
    std::exception_ptr failure;

    // Restoring ignores `failure`, so a failure set before a page starts stays in place for the
    // login, registration or onboarding call that follows.
    QCoro::Task<SessionSnapshot> restoreSession() override { co_return SessionSnapshot::local(); }
    QCoro::Task<SessionSnapshot> restoreAnonymousSession() override { co_return SessionSnapshot::local(); }
    QCoro::Task<QString> getOrCreateAnonymousId() override { co_return QStringLiteral("anon"); }
    QCoro::Task<SessionSnapshot> login(QString account, QString captchaToken, QString password) override;
    QCoro::Task<> bindAnonymousDevice(AccountGuard) override { co_return; }
    QCoro::Task<> registerAccount(QString email, QString nickname, QString password, QString username) override;
    QCoro::Task<SessionSnapshot> completeOnboarding(int level) override;
    QCoro::Task<SessionSnapshot> refreshSession(AccountGuard) override { co_return SessionSnapshot::local(); }
    // The optional always holds a snapshot here; the empty answer is not produced.
    QCoro::Task<std::optional<SessionSnapshot>> updateProfile(AccountGuard, int, QString) override
    {
        co_return SessionSnapshot::local();
    }
    QCoro::Task<std::optional<SessionSnapshot>> updateLlmSettings(
        AccountGuard, QString, QString, QString, QString, int, double) override
    {
        co_return SessionSnapshot::local();
    }

private:
    // Throws and clears `failure` if it is set, otherwise does nothing.
    void throwIfFailing();
};

} // namespace kestrine::test
