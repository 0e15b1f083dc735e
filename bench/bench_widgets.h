#pragma once

#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/provider_container.h"
#include "core/storage/platform_folders.h"
#include "core/storage/storage_providers.h"
#include "features/auth/auth_providers.h"

#include <QDir>
#include <QEvent>
#include <QObject>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace kestrine::bench {

// The local learner's session, settled at once.
class LocalBenchSession final : public SessionController {
public:
    QCoro::Task<SessionSnapshot> build() override { co_return SessionSnapshot::local(); }
};

// A storage root of the local learner in a temporary folder: its folders, its database, and the
// providers that put them and the settled session in place.
struct LocalBenchStorage {
    LocalBenchStorage() { QDir(dir.path()).mkpath(QStringLiteral("Documents")); }
    std::vector<ProviderOverride> overrides() const
    {
        return { platformFoldersProvider.overrideWithValue(folders), appDatabaseProvider.overrideWithValue(db),
            sessionControllerProvider.overrideWith([] { return std::make_unique<LocalBenchSession>(); }) };
    }

    QTemporaryDir dir;
    std::shared_ptr<PlatformFolders> folders = std::make_shared<FixedPlatformFolders>(
        dir.filePath(QStringLiteral("Documents")), dir.filePath(QStringLiteral("Support")), dir.path());
    // The application's folder under the documents folder.
    QString root = dir.filePath(QStringLiteral("Documents/kestrine"));
    std::shared_ptr<AppDatabase> db = std::make_shared<AppDatabase>(root + QStringLiteral("/db/vellumix.sqlite"));
};

// Counts the paints of the widgets it filters.
class PaintCounter final : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

} // namespace kestrine::bench
