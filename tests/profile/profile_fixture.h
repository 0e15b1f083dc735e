#pragma once

#include "core/json/json.h"
#include "features/auth/domain/entities/session_snapshot.h"
#include "platform/file_selector.h"
#include "platform/secure_storage.h"

#include "support/app_harness.h"
#include "support/fake_clock.h"
#include "support/fake_file_selector.h"
#include "support/service_stub.h"
#include "support/test_environment.h"

#include <QColor>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace kestrine {
class SettingsPage;
class ProfilePage;
} // namespace kestrine

class QLineEdit;

namespace kestrine::test {

// A small PNG picture of one colour.
QByteArray pngPicture(QColor color);

// Replaces the field's text the way the learner does, so the field reports each edit.
void typeInto(QLineEdit* field, const QString& text);

// The service's account endpoints on the loopback stub, answering from one user it keeps: the
// profile and language-model saves change it, "/auth/me" returns it.
class AccountService final {
public:
    explicit AccountService(ServiceStub& stub);

    Json user() const;
    void setUser(Json user);
    // The next call to `path` (under "/api") answers `envelope` instead.
    void failNext(const std::string& path, Json envelope);

    // The user the tests start with: id 7, "member", nickname "小明", level 4, a stored avatar path,
    // and language-model settings with the key "sk-stored-key-1234".
    static Json member();

private:
    std::optional<Json> takeFailure(const std::string& path);

    mutable std::mutex _mutex;
    Json _user;
    std::map<std::string, Json> _failures;
};

// The whole application against the stub, with a real database under a temporary storage root and
// the learner signed in (or local): the real session controller, repository and shared client.
class ProfileFixture {
public:
    struct Options {
        // Sign in as AccountService::member() (stored row, token and key) before the start.
        bool signedIn = true;
        // The desktop's real secret store when a session bus is there, else one in memory.
        bool realKeyring = false;
        QSize size = QSize(1280, 720);
    };

    ProfileFixture()
        : ProfileFixture(Options {})
    {
    }
    explicit ProfileFixture(Options options);
    ~ProfileFixture();

    // Opens "/profile/settings" and waits until its reload at opening filled the form.
    SettingsPage* openSettings();
    ProfilePage* openProfile();
    // Clicks `button` and waits until the page's action it started has ended.
    bool clickAndWait(SettingsPage* page, QWidget* button, int timeoutMs = 20000);
    void settle() { harness->settle(); }
    SessionSnapshot session();
    QString location();

    // Every file under the storage root and the preferences folder, as bytes.
    QByteArray storedBytes() const;
    bool usesRealKeyring() const { return _realKeyring; }

    TemporaryStorage storage;
    QTemporaryDir preferencesDir;
    ServiceStub stub;
    AccountService service { stub };
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    std::shared_ptr<FakeFileSelector> files = std::make_shared<FakeFileSelector>();
    std::shared_ptr<platform::SecureStorage> secure;
    std::unique_ptr<AppHarness> harness;

private:
    void seedSignedIn();
    std::vector<ProviderOverride> overrides();

    bool _realKeyring = false;
    QString _keyringService;
};

} // namespace kestrine::test
