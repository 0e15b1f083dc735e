#pragma once

#include "app/vellumix_app.h"
#include "core/async/clock.h"
#include "features/auth/domain/repositories/auth_repository.h"

#include "support/app_harness.h"
#include "support/fake_auth_repository.h"
#include "support/fake_clock.h"
#include "support/service_stub.h"
#include "support/test_environment.h"

#include <QTemporaryDir>

#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace kestrine::test {

// The whole application on a test container: local learner, fake repository, stub captcha service,
// fake clock and preferences in a temporary folder.
class AuthPageFixture {
public:
    explicit AuthPageFixture(QSize size = QSize(1280, 720),
        std::optional<SessionSnapshot> session = SessionSnapshot::local(),
        std::optional<QString> storedAccount = std::nullopt);
    ~AuthPageFixture();

    template <class Page> Page* page() const { return harness->app().findChild<Page*>(); }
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
