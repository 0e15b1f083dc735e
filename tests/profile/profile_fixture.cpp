#include "profile_fixture.h"

#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "core/config/app_config.h"
#include "core/config/config_providers.h"
#include "core/identity/session_store.h"
#include "core/network/network_providers.h"
#include "core/persistence/app_database.h"
#include "core/persistence/tables/app_tables.h"
#include "core/platform/platform_providers.h"
#include "core/providers/clock_provider.h"
#include "core/session/file_dialog_providers.h"
#include "core/storage/preferences.h"
#include "core/storage/storage_providers.h"
#include "features/auth/auth_providers.h"
#include "features/auth/data/remote/auth_remote_service.h"
#include "features/auth/data/repositories/auth_repository_impl.h"
#include "features/profile/presentation/profile_tab_page.h"
#include "features/settings/presentation/settings_page.h"
#include "plugins/keychain_secure_storage.h"

#include "support/in_memory_secure_storage.h"

#include <QApplication>
#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

namespace kestrine::test {

namespace {

Json envelopeOk(Json data = Json())
{
    Json body = { { "code", 200 }, { "message", "ok" } };
    if (!data.is_null()) {
        body["data"] = std::move(data);
    }
    return body;
}

} // namespace

QByteArray pngPicture(QColor color)
{
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void typeInto(QLineEdit* field, const QString& text)
{
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    // One key event per character, as typing (or an input method) delivers it; QTest's own
    // helper takes only ASCII.
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QApplication::sendEvent(field, &release);
    }
}

AccountService::AccountService(ServiceStub& stub)
    : _user(member())
{
    // The account's own endpoints answer its token only: a request that forgets its account goes
    // out without it and is refused.
    stub.admitOnly([](const StubRequest& request) {
        const bool accounts = request.path == "/api/auth/me" || request.path.rfind("/api/user/", 0) == 0;
        return !accounts || request.header("satoken") == "user-token";
    });
    stub.on("GET", "/api/auth/me", [this](const StubRequest&) {
        if (auto failure = takeFailure("/auth/me")) {
            return StubResponse::json(*failure);
        }
        return StubResponse::json(envelopeOk(user()));
    });
    stub.on("PUT", "/api/user/profile", [this](const StubRequest& request) {
        if (auto failure = takeFailure("/user/profile")) {
            return StubResponse::json(*failure);
        }
        const Json body = request.json();
        std::lock_guard lock(_mutex);
        _user["nickname"] = body["nickname"];
        _user["englishLevel"] = body["englishLevel"];
        return StubResponse::json(envelopeOk());
    });
    stub.on("PUT", "/api/user/llm-settings", [this](const StubRequest& request) {
        if (auto failure = takeFailure("/user/llm-settings")) {
            return StubResponse::json(*failure);
        }
        const Json body = request.json();
        std::lock_guard lock(_mutex);
        _user["llmProvider"] = body["provider"];
        _user["llmEndpoint"] = body["endpoint"];
        _user["llmApiKey"] = body["apiKey"];
        _user["llmModel"] = body["model"];
        _user["llmTemperature"] = body["temperature"];
        _user["llmMaxTokens"] = body["maxTokens"];
        return StubResponse::json(envelopeOk());
    });
    stub.on("PUT", "/api/user/password", [this](const StubRequest&) {
        if (auto failure = takeFailure("/user/password")) {
            return StubResponse::json(*failure);
        }
        return StubResponse::json(envelopeOk());
    });
    stub.on("POST", "/api/user/avatar", [this](const StubRequest&) {
        if (auto failure = takeFailure("/user/avatar")) {
            return StubResponse::json(*failure);
        }
        std::lock_guard lock(_mutex);
        _user["avatar"] = "/uploads/avatar/7-new.png";
        return StubResponse::json(envelopeOk({ { "avatarUrl", "/uploads/avatar/7-new.png" } }));
    });
    stub.on("POST", "/api/user/avatar/reset", [this](const StubRequest&) {
        if (auto failure = takeFailure("/user/avatar/reset")) {
            return StubResponse::json(*failure);
        }
        std::lock_guard lock(_mutex);
        _user["avatar"] = nullptr;
        return StubResponse::json(envelopeOk());
    });
    stub.onJson("POST", "/api/auth/anonymous-token", envelopeOk({ { "token", "anon-token" } }));
    stub.onJson("POST", "/api/auth/bind-anonymous", envelopeOk());
    // The start-up update check finds nothing newer.
    stub.onJson("GET", "/uploads/ver/version.json", Json::object());
}

Json AccountService::member()
{
    return Json { { "userId", 7 }, { "username", "member" }, { "nickname", "小明" }, { "email", "member@example.com" },
        { "avatar", "/uploads/avatar/7.png" }, { "englishLevel", 4 }, { "planLevel", "FREE" },
        { "onboardingComplete", true }, { "llmProvider", "deepseek" }, { "llmEndpoint", "https://api.deepseek.com/v1" },
        { "llmApiKey", "sk-stored-key-1234" }, { "llmModel", "deepseek-chat" }, { "llmTemperature", 0.7 },
        { "llmMaxTokens", 8192 } };
}

Json AccountService::user() const
{
    std::lock_guard lock(_mutex);
    return _user;
}

void AccountService::setUser(Json user)
{
    std::lock_guard lock(_mutex);
    _user = std::move(user);
}

void AccountService::failNext(const std::string& path, Json envelope)
{
    std::lock_guard lock(_mutex);
    _failures[path] = std::move(envelope);
}

std::optional<Json> AccountService::takeFailure(const std::string& path)
{
    std::lock_guard lock(_mutex);
    auto it = _failures.find(path);
    if (it == _failures.end()) {
        return std::nullopt;
    }
    Json failure = std::move(it->second);
    _failures.erase(it);
    return failure;
}

ProfileFixture::ProfileFixture(Options options)
{
    _realKeyring = options.realKeyring && !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
    if (_realKeyring) {
        _keyringService = QStringLiteral("kestrine-profile-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        secure = std::make_shared<runner::KeychainSecureStorage>(_keyringService);
    } else {
        secure = std::make_shared<InMemorySecureStorage>();
    }
    if (options.signedIn) {
        seedSignedIn();
    }
    harness = std::make_unique<AppHarness>(overrides(), options.size);
    waitUntil([this] { return !harness->container().read(sessionControllerProvider).isLoading(); });
}

ProfileFixture::~ProfileFixture()
{
    harness.reset();
    // The stub's handlers use `service`, which goes before the stub: no request may still be served.
    stub.stop();
    if (_realKeyring) {
        // The throw-away keyring of the test run keeps nothing of this test.
        for (const SecureKey& key : { Stores::llmApiKey.of(7), SecureKey(Stores::sessionToken) }) {
            try {
                await(SecureKeys(secure).remove(key));
            } catch (...) {
            }
        }
    }
}

std::vector<ProviderOverride> ProfileFixture::overrides()
{
    AppConfig config;
    config.apiBaseUrl = QUrl(stub.origin() + QStringLiteral("/api"));
    HostResolutionSettings resolution;
    resolution.doh.resolvers.clear();
    resolution.pinnedAddresses.clear();
    auto preferences = std::make_shared<Preferences>(preferencesDir.filePath(QStringLiteral("prefs.ini")));
    return {
        storage.override(),
        appConfigProvider.overrideWithValue(config),
        preferencesProvider.overrideWithValue(preferences),
        secureStorageProvider.overrideWithValue(secure),
        clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)),
        hostResolutionSettingsProvider.overrideWithValue(resolution),
        fileSelectorProvider.overrideWithValue(std::shared_ptr<platform::FileSelector>(files)),
    };
}

void ProfileFixture::seedSignedIn()
{
    const UserSession user = AuthRemoteService::parseUser(AccountService::member(), true);
    auto database = std::make_shared<AppDatabase>(storage.paths());
    await(database->insert(LocalUsersCompanion {
        .id = userIdOf(user),
        .username = user.username,
        .nickname = user.nickname,
        .email = user.email,
        .avatar = user.avatar,
        .englishLevel = qint64(user.englishLevel),
        .onboardingComplete = true,
        .llmProvider = user.llmProvider,
        .llmEndpoint = user.llmEndpoint,
        .llmModel = user.llmModel,
        .llmTemperature = user.llmTemperature,
        .llmMaxTokens = qint64(user.llmMaxTokens),
    }));
    await(database->close());
    await(SecureKeys(secure).write(Stores::llmApiKey.of(userIdOf(user)), *user.llmApiKey));
    PrefsSessionStore store(
        secure, std::make_shared<Preferences>(preferencesDir.filePath(QStringLiteral("prefs.ini"))));
    await(store.save(QStringLiteral("user-token"), userIdOf(user)));
}

SettingsPage* ProfileFixture::openSettings()
{
    harness->router().go(QStringLiteral("/profile"));
    harness->settle();
    harness->router().push(QStringLiteral("/profile/settings"));
    harness->settle();
    auto* page = harness->app().findChild<SettingsPage*>();
    if (!page) {
        return nullptr;
    }
    if (!waitUntil([page] { return page->hasLoaded(); })) {
        return nullptr;
    }
    harness->settle();
    return page;
}

ProfilePage* ProfileFixture::openProfile()
{
    harness->router().go(QStringLiteral("/profile"));
    harness->settle();
    return harness->app().findChild<ProfilePage*>();
}

bool ProfileFixture::clickAndWait(SettingsPage* page, QWidget* button, int timeoutMs)
{
    QSignalSpy finished(page, &SettingsPage::actionFinished);
    QTest::mouseClick(button, Qt::LeftButton);
    const bool ended = waitUntil([&finished] { return finished.count() > 0; }, timeoutMs);
    harness->settle();
    return ended;
}

SessionSnapshot ProfileFixture::session()
{
    return harness->container().read(sessionControllerProvider).value();
}

QString ProfileFixture::location()
{
    return harness->router().location();
}

QByteArray ProfileFixture::storedBytes() const
{
    QByteArray all;
    for (const QString& root : { storage.documents(), storage.support(), preferencesDir.path() }) {
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly)) {
                all += file.readAll();
            }
        }
    }
    return all;
}

} // namespace kestrine::test
