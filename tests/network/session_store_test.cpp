#include "network_fixture.h"

#include "core/identity/identity_providers.h"

#include <QSettings>
#include <QSignalSpy>

namespace kestrine::test {
namespace {

class SessionStoreTest : public ::testing::Test {
protected:
    QString prefsPath() const { return dir.filePath(QStringLiteral("preferences.ini")); }
    // A new store over the same files and secure store, as a new process would see them.
    std::shared_ptr<PrefsSessionStore> reopen() const
    {
        return std::make_shared<PrefsSessionStore>(secure, std::make_shared<Preferences>(prefsPath()));
    }

    QTemporaryDir dir;
    std::shared_ptr<InMemorySecureStorage> secure = std::make_shared<InMemorySecureStorage>();
};

TEST_F(SessionStoreTest, SavesReadsAndClears)
{
    auto store = reopen();
    EXPECT_EQ(await(store->readToken()), std::nullopt);
    EXPECT_EQ(await(store->readUserId()), std::nullopt);

    await(store->save(QStringLiteral("tok-5"), 5));
    EXPECT_EQ(secure->values.value("session.token"), "tok-5");
    auto later = reopen();
    EXPECT_EQ(await(later->readToken()), QStringLiteral("tok-5"));
    EXPECT_EQ(await(later->readUserId()), 5);
    // The token never lands in the preferences file.
    QFile file(prefsPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("tok-5"));
    file.close();

    await(later->save(QString(), -1));
    EXPECT_EQ(await(later->readToken()), QString());
    EXPECT_EQ(await(later->readUserId()), -1);

    await(later->clear());
    EXPECT_EQ(await(reopen()->readToken()), std::nullopt);
    EXPECT_EQ(await(reopen()->readUserId()), std::nullopt);
    EXPECT_FALSE(secure->values.contains("session.token"));
}

// A user's token is read only while the store is settled on that user: a clear or a save of
// another user's token under way (the token removed or written, the user id not yet), or one that
// begins while the token is read, gives none.
TEST_F(SessionStoreTest, AUsersTokenIsReadOnlyWhileTheStoreHoldsThatUser)
{
    auto store = reopen();
    await(store->save(QStringLiteral("tok-5"), 5));
    EXPECT_EQ(await(store->readTokenOf(5)), QStringLiteral("tok-5"));
    EXPECT_EQ(await(store->readTokenOf(6)), std::nullopt);

    secure->removalsAnswerLate = true;
    auto clearing = store->clear();
    ASSERT_FALSE(secure->values.contains("session.token"));
    EXPECT_EQ(await(store->readUserId()), 5);
    EXPECT_EQ(await(store->readTokenOf(5)), std::nullopt);
    secure->release();
    await(std::move(clearing));

    await(store->save(QStringLiteral("tok-5"), 5));
    secure->writesAnswerLate = true;
    auto saving = store->save(QStringLiteral("tok-6"), 6);
    ASSERT_EQ(secure->values.value("session.token"), "tok-6");
    EXPECT_EQ(await(store->readUserId()), 5);
    EXPECT_EQ(await(store->readTokenOf(5)), std::nullopt);
    secure->release();
    await(std::move(saving));
    EXPECT_EQ(await(store->readTokenOf(6)), QStringLiteral("tok-6"));

    secure->stalled = true;
    auto reading = store->readTokenOf(6);
    auto clearingMeanwhile = store->clear();
    secure->release();
    EXPECT_EQ(await(std::move(reading)), std::nullopt);
    await(std::move(clearingMeanwhile));
}

TEST_F(SessionStoreTest, MovesALegacyPreferenceTokenOnFirstRead)
{
    {
        QSettings legacy(prefsPath(), QSettings::IniFormat);
        legacy.setValue("session.token", "old-token");
        legacy.setValue("session.userId", 9);
    }
    auto store = reopen();
    EXPECT_EQ(await(store->readToken()), QStringLiteral("old-token"));
    EXPECT_EQ(secure->values.value("session.token"), "old-token");
    EXPECT_FALSE(QSettings(prefsPath(), QSettings::IniFormat).contains(QStringLiteral("session.token")));
    EXPECT_EQ(await(reopen()->readToken()), QStringLiteral("old-token"));
    EXPECT_EQ(await(reopen()->readUserId()), 9);
}

TEST_F(SessionStoreTest, ClearAlsoRemovesALegacyToken)
{
    {
        QSettings legacy(prefsPath(), QSettings::IniFormat);
        legacy.setValue("session.token", "old-token");
    }
    secure->values.insert("session.token", "current");
    auto store = reopen();
    EXPECT_EQ(await(store->readToken()), QStringLiteral("current"));
    await(store->clear());
    EXPECT_EQ(await(reopen()->readToken()), std::nullopt);
}

TEST_F(SessionStoreTest, SecureStoreFailuresReachTheCaller)
{
    secure->failing = true;
    auto store = reopen();
    EXPECT_ANY_THROW(await(store->readToken()));
    EXPECT_ANY_THROW(await(store->save(QStringLiteral("t"), 1)));
    EXPECT_EQ(await(reopen()->readUserId()), std::nullopt);

    PrefsSessionStore withoutStore(nullptr, std::make_shared<Preferences>(prefsPath()));
    EXPECT_THROW(await(withoutStore.readToken()), StateError);
}

TEST(LoginPrompt, CallsTheHandlerUnlessMutedOrMissing)
{
    int calls = 0;
    LoginPrompt prompt;
    prompt.trigger();

    prompt.setHandler([&calls]() { ++calls; });
    prompt.trigger();
    EXPECT_EQ(calls, 1);

    prompt.setMuted(true);
    prompt.trigger();
    EXPECT_EQ(calls, 1);

    prompt.setMuted(false); // a successful sign-in
    prompt.trigger();
    EXPECT_EQ(calls, 2);

    prompt.setHandler({}); // the root view is gone
    prompt.trigger();
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(prompt.hasHandler());

    // Each container has its own hook: a fresh run starts unmuted and without a handler.
    ProviderContainer first;
    first.read(loginPromptProvider)->setMuted(true);
    first.read(loginPromptProvider)->setHandler([&calls]() { ++calls; });
    ProviderContainer second;
    EXPECT_FALSE(second.read(loginPromptProvider)->isMuted());
    EXPECT_FALSE(second.read(loginPromptProvider)->hasHandler());
}

TEST(SessionExpired, CounterRaisesAndSignals)
{
    ProviderContainer container;
    auto counter = container.read(sessionExpiredProvider);
    EXPECT_EQ(counter, container.read(sessionExpiredProvider));
    QSignalSpy spy(counter.get(), &SessionExpiredCounter::changed);
    counter->raise();
    counter->raise();
    EXPECT_EQ(counter->value(), 2);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 2);
}

TEST(PreferencesFile, KeepsTypedValuesAcrossInstances)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nested/preferences.ini"));
    {
        Preferences prefs(path);
        EXPECT_EQ(prefs.updateIgnoredCode(), std::nullopt);
        prefs.setUpdateIgnoredCode(4);
        prefs.setLastLoginAccount(QStringLiteral("learner@example.com"));
        prefs.setSessionUserId(-1);
    }
    Preferences again(path);
    EXPECT_EQ(again.updateIgnoredCode(), 4);
    EXPECT_EQ(again.lastLoginAccount(), QStringLiteral("learner@example.com"));
    EXPECT_EQ(QSettings(path, QSettings::IniFormat).value(PreferenceKey(Stores::sessionUserId).text()), -1);
    again.removeSessionUserId();
    EXPECT_FALSE(QSettings(path, QSettings::IniFormat).contains(PreferenceKey(Stores::sessionUserId).text()));
}

} // namespace
} // namespace kestrine::test
