#include "core/persistence/app_database_provider.h"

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
    auto database = std::make_shared<AppDatabase>();
    ref.onDispose([database] { closeDatabase(database); });
    return database;
}

} // namespace kestrine
