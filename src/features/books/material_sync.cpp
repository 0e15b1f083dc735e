// The copy of the signed-in learner's server materials into the local store.
#include "features/books/books_providers.h"

#include "core/errors/app_failure.h"
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "features/auth/auth_providers.h"

#include <QLoggingCategory>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcMaterialSync, "kestrine.books.sync", QtWarningMsg)

UserMaterialsCompanion materialSyncRecord(const LearningMaterial& material, qint64 userId)
{
    UserMaterialsCompanion record = MaterialLocalService::toInsertRecord(material, userId);
    record.remoteId = std::optional<qint64>(material.id);
    record.status = material.status;
    record.syncStatus = QStringLiteral("synced");
    return record;
}

QCoro::Task<> materialSyncRun(ProviderContainer& container, qint64 userId)
{
    const std::shared_ptr<BookRemoteService> service = container.read(bookRemoteServiceProvider);
    const std::shared_ptr<AppDatabase> db = container.read(appDatabaseProvider);
    auto listing = service->listPersonalMaterials();
    const std::vector<LearningMaterial> materials = co_await std::move(listing);
    for (const LearningMaterial& material : materials) {
        Query query { .where = UserMaterialsTable::userId == userId && UserMaterialsTable::remoteId == material.id,
            .limit = 2 };
        auto finding = db->select<UserMaterialsTable>(std::move(query));
        const std::vector<UserMaterial> rows = co_await std::move(finding);
        if (rows.size() > 1) {
            throw StateError(QStringLiteral("Too many elements"));
        }
        if (rows.empty()) {
            auto inserting = db->insert(materialSyncRecord(material, userId));
            co_await std::move(inserting);
        }
    }
}

} // namespace

QCoro::Task<> syncRemoteMaterialsToLocal(ProviderContainer& container)
{
    const std::optional<SessionSnapshot> session = container.read(sessionControllerProvider).valueOrNull();
    if (!session || (session->user && session->user->isLocal)) {
        co_return;
    }
    const qint64 userId = session->user ? session->user->id : 0;
    try {
        auto running = materialSyncRun(container, userId);
        co_await std::move(running);
    } catch (const std::exception& e) {
        qCDebug(lcMaterialSync) << "server materials not copied:" << e.what();
    }
}

} // namespace kestrine
