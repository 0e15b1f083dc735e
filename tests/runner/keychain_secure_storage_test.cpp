#include "plugins/keychain_secure_storage.h"
#include "support/test_environment.h"

#include "core/errors/app_failure.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace kestrine::runner {
namespace {

using kestrine::test::await;

// Talks to the real Secret Service of the session bus that the test command starts.
TEST(KeychainSecureStorage, WritesReadsAndRemovesThroughTheSecretService)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        GTEST_SKIP() << "no session bus: run the tests through scripts/test.sh for the Secret Service";
    }
    KeychainSecureStorage storage(QStringLiteral("kestrine-runner-test"));
    const QString key = QStringLiteral("token-") + QUuid::createUuid().toString(QUuid::WithoutBraces);

    EXPECT_EQ(await(storage.read(key)), std::nullopt);
    await(storage.write(key, QStringLiteral("秘密 value")));
    EXPECT_EQ(await(storage.read(key)), QStringLiteral("秘密 value"));
    await(storage.write(key, QStringLiteral("second")));
    EXPECT_EQ(await(storage.read(key)), QStringLiteral("second"));
    await(storage.remove(key));
    EXPECT_EQ(await(storage.read(key)), std::nullopt);
    // Removing what is not there is no error.
    await(storage.remove(key));
}

} // namespace
} // namespace kestrine::runner
