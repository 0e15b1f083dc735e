// The copy of the signed-in learner's server materials into the local store.
#include "features/books/books_providers.h"

#include "core/errors/app_failure.h"
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/session/account_guard.h"
#include "features/books/data/local_materials_changes.h"
#include "features/books/data/material_records.h"

#include <QLoggingCategory>
#include <QPointer>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcMaterialSync, "kestrine.books.sync", QtWarningMsg)

UserMaterialsCompanion materialSyncRecord(const LearningMaterial& material, qint64 userId)
{
    UserMaterialsCompanion record = MaterialRecords::toInsertRecord(material, userId);
    record.remoteId = std::optional<qint64>(material.id);
    record.status = material.status;
    record.syncStatus = QStringLiteral("synced");
    return record;
}

// Whether any server material was copied.
QCoro::Task<bool> materialSyncRun(ProviderContainer& container, AccountGuard account, qint64 userId)
{
    const std::shared_ptr<BookRemoteService> service = bookServiceFor(account);
    // What came for the learner is stored only while they hold the session.
    const std::shared_ptr<Executor> db = account.writesTo(container.read(appDatabaseProvider));
    auto listing = service->listPersonalMaterials();
    const std::vector<LearningMaterial> materials = co_await std::move(listing);
    bool copied = false;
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
            copied = true;
        }
    }
    co_return copied;
}

} // namespace

QCoro::Task<> syncRemoteMaterialsToLocal(ProviderContainer& container, AccountGuard given)
{
    // Signed in only (a loaded session without a user counts), for that account to the end.
    const std::optional<AccountGuard> account = given.forService();
    if (!account) {
        co_return;
    }
    // The owner of the rows: the user's id, 0 for a session without a user.
    const qint64 userId = account->materialsUserId();
    const QPointer<ProviderContainer> scope = &container;
    try {
        auto running = materialSyncRun(container, *account, userId);
        if (co_await std::move(running) && scope) {
            scope->notifier(localMaterialsChangesProvider).landed();
        }
    } catch (const std::exception& e) {
        qCDebug(lcMaterialSync) << "server materials not copied:" << e.what();
    }
}

} // namespace kestrine
