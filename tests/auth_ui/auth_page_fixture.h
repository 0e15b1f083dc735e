#pragma once

#include "app/vellumix_app.h"
#include "core/async/clock.h"
#include "features/auth/domain/repositories/auth_repository.h"

#include "support/app_harness.h"
#include "support/service_stub.h"
#include "support/test_environment.h"

#include <QTemporaryDir>

#include <exception>
#include <memory>
#include <optional>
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

    std::vector<LoginCall> logins;
    std::vector<RegisterCall> registrations;
    std::vector<int> onboardingLevels;
    // Thrown by the next call when set.
    std::exception_ptr failure;

    QCoro::Task<SessionSnapshot> restoreSession() override { co_return SessionSnapshot::local(); }
    QCoro::Task<SessionSnapshot> restoreAnonymousSession() override { co_return SessionSnapshot::local(); }
    QCoro::Task<QString> getOrCreateAnonymousId() override { co_return QStringLiteral("anon"); }
    QCoro::Task<SessionSnapshot> login(QString account, QString captchaToken, QString password) override;
    QCoro::Task<> registerAccount(QString email, QString nickname, QString password, QString username) override;
    QCoro::Task<SessionSnapshot> completeOnboarding(int level) override;
    QCoro::Task<SessionSnapshot> refreshSession() override { co_return SessionSnapshot::local(); }
    QCoro::Task<SessionSnapshot> updateProfile(int, QString) override { co_return SessionSnapshot::local(); }
    QCoro::Task<SessionSnapshot> updateLlmSettings(QString, QString, QString, QString, int, double) override
    {
        co_return SessionSnapshot::local();
    }

private:
    void throwIfFailing();
};

// The whole application on a test container: local learner, fake repository, stub captcha service,
// fake clock and preferences in a temporary folder.
class AuthPageFixture {
public:
    explicit AuthPageFixture(QSize size = QSize(1280, 720), std::optional<SessionSnapshot> session = SessionSnapshot::local(),
                             std::optional<QString> storedAccount = std::nullopt);
    ~AuthPageFixture();

    template <class Page>
    Page* page() const
    {
        return harness->app().findChild<Page*>();
    }
    // Slides the captcha of the login page to its end and waits for the token.
    bool passCaptcha();
    QString snackBarText() const;

    TemporaryStorage storage;
    QTemporaryDir preferencesDir;
    std::shared_ptr<FakeClock> clock;
    std::shared_ptr<FakeAuthRepository> repository = std::make_shared<FakeAuthRepository>();
    ServiceStub stub;
    std::unique_ptr<AppHarness> harness;
};

} // namespace kestrine::test
