/*
 * Records each login, registration and onboarding call before it can fail, so a test also sees the
 * arguments of a call that threw.
 */
#include "support/fake_auth_repository.h"

#include "support/app_harness.h"

namespace kestrine::test {

void FakeAuthRepository::throwIfFailing()
{
    if (failure) {
        std::exception_ptr error = failure;
        // Cleared before the throw, so one failure hits one call and a retry succeeds.
        failure = nullptr;
        std::rethrow_exception(error);
    }
}

QCoro::Task<SessionSnapshot> FakeAuthRepository::login(QString account, QString captchaToken, QString password)
{
    logins.push_back({ account, captchaToken, password });
    throwIfFailing();
    co_return signedInSession(true);
}

QCoro::Task<> FakeAuthRepository::registerAccount(QString email, QString nickname, QString password, QString username)
{
    registrations.push_back({ email, nickname, password, username });
    throwIfFailing();
    co_return;
}

QCoro::Task<SessionSnapshot> FakeAuthRepository::completeOnboarding(int level)
{
    onboardingLevels.push_back(level);
    throwIfFailing();
    // Starts from the standard signed-in member and changes only the level, so the id and name
    // stay the same.
    UserSession user = signedInSession(true).user.value();
    user.englishLevel = level;
    co_return SessionSnapshot::of(user);
}

} // namespace kestrine::test
