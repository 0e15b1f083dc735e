#include "core/persistence/persistence_providers.h"

#include "core/identity/identity_providers.h"
#include "core/identity/learner.h"
#include "core/storage/storage_providers.h"

namespace kestrine {

namespace {

// Keeps the database alive until its connection is closed.
QCoro::Task<> closeDatabase(std::shared_ptr<AppDatabase> database)
{
    co_await database->close();
}

// The account whose session is kept when the file opens; the device's anonymous token (the local
// learner's user) belongs to no account.
QCoro::Task<MigrationInputs> migrationInputsOf(std::shared_ptr<SessionStore> store)
{
    auto reading = store->readUserId();
    const std::optional<qint64> userId = co_await std::move(reading);
    MigrationInputs inputs;
    if (userId) {
        inputs.storedAccount = Learner::ofOwnerId(*userId).account();
    }
    co_return inputs;
}

} // namespace

std::shared_ptr<AppDatabase> appDatabase(Ref& ref)
{
    std::shared_ptr<SessionStore> store = ref.read(sessionStoreProvider);
    auto database
        = std::make_shared<AppDatabase>(ref.watch(appPathsProvider), [store] { return migrationInputsOf(store); });
    ref.onDispose([database] { closeDatabase(database); });
    return database;
}

} // namespace kestrine
