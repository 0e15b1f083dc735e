#include "core/persistence/persistence_providers.h"

#include "core/storage/storage_providers.h"

namespace kestrine {

namespace {

// Keeps the database alive until its connection is closed.
QCoro::Task<> closeDatabase(std::shared_ptr<AppDatabase> database)
{
    co_await database->close();
}

} // namespace

std::shared_ptr<AppDatabase> appDatabase(Ref& ref)
{
    auto database = std::make_shared<AppDatabase>(ref.watch(appPathsProvider));
    ref.onDispose([database] { closeDatabase(database); });
    return database;
}

} // namespace kestrine
