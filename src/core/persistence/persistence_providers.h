#pragma once

#include "core/persistence/app_database.h"
#include "core/providers/providers.h"

namespace kestrine {

// Creates the one database, in the storage root of appPathsProvider; its close runs when the
// provider is disposed.
std::shared_ptr<AppDatabase> appDatabase(Ref& ref);

// Lives for the whole run. A restore from backup closes the database, replaces the files and
// invalidates this provider; the next read opens the restored file.
inline const Provider<std::shared_ptr<AppDatabase>> appDatabaseProvider(appDatabase);

} // namespace kestrine
