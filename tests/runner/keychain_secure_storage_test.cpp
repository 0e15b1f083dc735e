#include "plugins/keychain_secure_storage.h"
#include "runner/run_task.h"

#include "core/errors/app_failure.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace kestrine::runner {
namespace {

using test::runTask;

// Talks to the real Secret Service of the session bus that the test command starts.
TEST(KeychainSecureStorage, WritesReadsAndRemovesThroughTheSecretService)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        GTEST_SKIP() << "no session bus: run the tests through scripts/test.sh for the Secret Service";
    }
    KeychainSecureStorage storage(QStringLiteral("kestrine-runner-test"));
    const QString key = QStringLiteral("token-") + QUuid::createUuid().toString(QUuid::WithoutBraces);

    EXPECT_EQ(runTask(storage.read(key)), std::nullopt);
    runTask(storage.write(key, QStringLiteral("秘密 value")));
    EXPECT_EQ(runTask(storage.read(key)), QStringLiteral("秘密 value"));
    runTask(storage.write(key, QStringLiteral("second")));
    EXPECT_EQ(runTask(storage.read(key)), QStringLiteral("second"));
    runTask(storage.remove(key));
    EXPECT_EQ(runTask(storage.read(key)), std::nullopt);
    // Removing what is not there is no error.
    runTask(storage.remove(key));
}

} // namespace
} // namespace kestrine::runner
