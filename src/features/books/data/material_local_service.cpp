/*
 * Carries out the learner's own material work as coroutines: database rows through `AppDatabase`,
 * file copies and path checks on workers, and book imports handed to `BookImport`. Reads and
 * changes by id pass through a lookup that matches both the id and the learner's owner number, so
 * a foreign row and a missing one look the same. Methods that change rows take the database,
 * container and learner into locals before their first wait, then raise the local materials change
 * once the change has succeeded. Chapter text is not in the rows: it is read from files whose
 * names are built from each row's sort order.
 */
#include "features/books/data/material_local_service.h"

#include "core/async/async_providers.h"
#include "core/async/run_on_worker.h"
#include "core/errors/app_failure.h"
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/session/account_guard.h"
#include "core/storage/app_paths.h"
#include "core/storage/storage_providers.h"
#include "features/books/data/local_chapter_file_service.h"
#include "features/books/data/local_materials_changes.h"
#include "features/books/data/material_file_store.h"
#include "features/books/data/material_records.h"
#include "features/books/domain/picked_file.h"

#include <QUrl>

namespace kestrine {

namespace {

// A material made from an address has no copy or import step to wait for, so `createMaterial`
// stores it as finished at once.
const QString kMaterialStatusSuccess = QStringLiteral("SUCCESS");

// Takes its arguments by value because a coroutine outlives the call that starts it, so references
// to a caller's strings could dangle across the waits. The folder arrives as a task and is awaited
// first, since the worker needs the finished path.
QCoro::Task<QString> materialCopyInto(
    QString source, QCoro::Task<QString> folderTask, MaterialFileStore::CopyName copy, qint64 nowMs)
{
    const QString folder = co_await std::move(folderTask);
    // The lambda captures copies, so the worker shares no string with the coroutine.
    QCoro::Task<QString> copying = runOnWorker(
        [copy, source, folder, nowMs] { return MaterialFileStore::copyInto(copy, source, folder, nowMs); });
    co_return co_await std::move(copying);
}

// The row of that id of `owner`'s; within work begun for them, found whoever holds the session now.
QCoro::Task<std::optional<UserMaterial>> materialOwnRow(std::shared_ptr<AppDatabase> database, qint64 id, qint64 owner)
{
    // The owner is part of the condition rather than checked afterwards, so another learner's row
    // is never loaded.
    auto finding = database->selectFirst<UserMaterialsTable>(
        { .where = UserMaterialsTable::id == id && UserMaterialsTable::userId == owner });
    co_return co_await std::move(finding);
}

// A change of local materials has landed: the lists read them again. The work may end after its
// store has gone; the container is the run's.
void materialsLanded(const QPointer<ProviderContainer>& container)
{
    if (container) {
        container->notifier(localMaterialsChangesProvider).landed();
    }
}

} // namespace

std::shared_ptr<AppDatabase> MaterialLocalService::db() const
{
    return _container->read(appDatabaseProvider);
}

std::shared_ptr<Clock> MaterialLocalService::clock() const
{
    return _container->read(clockProvider);
}

std::shared_ptr<AppPaths> MaterialLocalService::paths() const
{
    return _container->read(appPathsProvider);
}

QCoro::Task<std::optional<UserMaterial>> MaterialLocalService::ownRow(qint64 id) const
{
    // The session is asked once, before the query starts. A learner who leaves while the query
    // runs still gets the row, as the work was begun for them.
    if (!_learner.holds()) {
        co_return std::nullopt;
    }
    auto finding = materialOwnRow(db(), id, userId());
    co_return co_await std::move(finding);
}

// Turns every reason for having no row (missing, another learner's, learner gone) into one
// StateError, so the message does not reveal which it was. Callers await it before touching files
// or rows.
QCoro::Task<UserMaterial> MaterialLocalService::requireOwnRow(qint64 id) const
{
    auto finding = ownRow(id);
    std::optional<UserMaterial> row = co_await std::move(finding);
    if (!row) {
        throw StateError(missingMessage());
    }
    co_return std::move(*row);
}

QCoro::Task<std::vector<LearningMaterial>> MaterialLocalService::loadLocalMaterials() const
{
    // A learner who has gone gets an empty list here, not an error, unlike the methods that go
    // through `requireOwnRow`.
    if (!_learner.holds()) {
        co_return std::vector<LearningMaterial>();
    }
    const std::shared_ptr<AppDatabase> database = db();
    // Taken before the wait, so the materials name the learner who began the load even if the
    // session changes meanwhile. The query sets no order, so callers must not rely on one.
    const Learner owner = _learner.learner();
    Query query { .where = UserMaterialsTable::userId == userId() };
    auto selecting = database->select<UserMaterialsTable>(std::move(query));
    const std::vector<UserMaterial> rows = co_await std::move(selecting);
    std::vector<LearningMaterial> materials;
    materials.reserve(rows.size());
    for (const UserMaterial& row : rows) {
        materials.push_back(MaterialRecords::fromRow(row, owner));
    }
    co_return materials;
}

QCoro::Task<LearningMaterial> MaterialLocalService::createMaterial(QString name, QString description, QString type,
    QString scope, QString url, std::optional<QString> category, std::optional<QString> author)
{
    // Comes before anything is read or built, so a refused write leaves nothing behind.
    _learner.requireToWrite();
    const std::shared_ptr<AppDatabase> database = db();
    // Copied to a local because the store may be gone when the insert ends. After that wait the
    // coroutine uses only locals, not members.
    const QPointer<ProviderContainer> container = _container;
    // The address goes into both `url` and `originalFileUrl`. `material_files::isLocalFile` needs
    // both to be empty, so a material with an address is not taken for a local copy.
    LearningMaterial material { .name = name,
        .description = description,
        .type = type,
        .scope = scope,
        .url = url,
        .originalFileUrl = url,
        .fileSuffix = QStringLiteral("url"),
        .sourceType = QStringLiteral("remote_url"),
        .category = category.value_or(QString()),
        .coverUrl = std::nullopt,
        .author = author,
        .status = kMaterialStatusSuccess,
        .owner = _learner.learner() };
    // The record is made while the material has no id yet. The insert returns the new row's id,
    // which is then put into the material handed back, so no second read is needed.
    UserMaterialsCompanion record = MaterialRecords::toInsertRecord(material, userId());
    record.syncStatus = QStringLiteral("localOnly");
    auto inserting = database->insert(std::move(record));
    material.id = co_await std::move(inserting);
    materialsLanded(container);
    co_return material;
}

// Only copies the file and returns the copy's path. No row changes, so no change is raised: the
// cover belongs to a material once the caller stores that path, for example through
// `updateMaterial`.
QCoro::Task<QString> MaterialLocalService::uploadCover(QString filePath)
{
    const std::shared_ptr<AppPaths> appPaths = paths();
    auto copying = materialCopyInto(filePath, appPaths->covers(), Stores::coverCopy, clock()->nowMs());
    co_return co_await std::move(copying);
}

QCoro::Task<LearningMaterial> MaterialLocalService::uploadBook(QString filePath, QString name, QString description,
    QString type, QString scope, std::optional<QString> coverFilePath, std::optional<QString> category,
    std::optional<QString> author, BookImportControl::Progress progress,
    std::function<void(const EpubChapters&)> skipped)
{
    _learner.requireToWrite();
    const QPointer<ProviderContainer> container = _container;
    // Every picked file goes through the import's record: whole or nothing, however the run ends.
    BookImport import = bookImport();
    auto importing = import.run({ .filePath = std::move(filePath),
                                    .name = std::move(name),
                                    .description = std::move(description),
                                    .type = std::move(type),
                                    .scope = std::move(scope),
                                    .coverFilePath = std::move(coverFilePath),
                                    .category = std::move(category),
                                    .author = std::move(author) },
        std::move(progress), std::move(skipped));
    // A failed import throws here, so the lists are told to read again only after a whole book has
    // landed.
    LearningMaterial material = co_await std::move(importing);
    materialsLanded(container);
    co_return material;
}

// Gathers everything the import needs at the time of the call, including the clock's reading, so
// build one for each import rather than keeping it. It does not ask whether the learner may write;
// `uploadBook` does that first.
BookImport MaterialLocalService::bookImport() const
{
    return BookImport({ .database = db(),
        .paths = paths(),
        .imports = _container->read(bookImportsProvider),
        .limits = _limits,
        .owner = userId(),
        .learner = _learner.learner(),
        .nowMs = clock()->nowMs() });
}

// Static, with the container passed in, because it runs for no particular learner: `owner` and
// `learner` are left at their defaults.
BookImport MaterialLocalService::repairOfImports(ProviderContainer& container, EpubLimits limits)
{
    return BookImport({ .database = container.read(appDatabaseProvider),
        .paths = container.read(appPathsProvider),
        .imports = container.read(bookImportsProvider),
        .limits = limits,
        .nowMs = container.read(clockProvider)->nowMs() });
}

QCoro::Task<LearningMaterial> MaterialLocalService::updateMaterial(qint64 id, QString name, QString description,
    QString type, QString scope, QString url, std::optional<QString> category, std::optional<QString> coverUrl,
    std::optional<QString> author)
{
    // Everything the change needs is read before its first wait: once begun, it ends as the learner's.
    const std::shared_ptr<AppDatabase> database = db();
    const QPointer<ProviderContainer> container = _container;
    const Learner learner = _learner.learner();
    const qint64 owner = userId();
    const QDateTime now = clock()->now();
    // The found row itself is not used. Awaiting it serves to stop with a StateError before any
    // change is written.
    auto finding = requireOwnRow(id);
    co_await std::move(finding);
    // These fields are overwritten on every call, so an empty string passed here replaces the
    // stored text.
    UserMaterialsCompanion changes { .name = name,
        .description = description,
        .type = type,
        .scope = scope,
        .url = url,
        .updatedAt = std::optional<QDateTime>(now) };
    // Absent and empty differ: with "history" stored, no category keeps "history", while an empty
    // string replaces it.
    if (category) {
        changes.category = *category;
    }
    if (coverUrl) {
        changes.coverUrl = coverUrl;
    }
    if (author) {
        changes.author = author;
    }
    // The owner is matched again because the row may have been removed since it was found. The
    // update then matches nothing, and the read below throws.
    auto updating
        = database->update(std::move(changes), UserMaterialsTable::id == id && UserMaterialsTable::userId == owner);
    co_await std::move(updating);
    materialsLanded(container);
    // Reads back through `materialOwnRow` with the saved owner, not `ownRow`, so a learner who
    // left during the update still gets the result. The row read also holds the values this call
    // left alone.
    auto reading = materialOwnRow(database, id, owner);
    const std::optional<UserMaterial> stored = co_await std::move(reading);
    if (!stored) {
        throw StateError(missingMessage());
    }
    co_return MaterialRecords::fromRow(*stored, learner);
}

QCoro::Task<> MaterialLocalService::deleteMaterial(qint64 id)
{
    const std::shared_ptr<AppDatabase> database = db();
    const std::shared_ptr<AppPaths> appPaths = paths();
    const QPointer<ProviderContainer> container = _container;
    // The whole row is kept, not just its id, because `MaterialRecords::remove` is given it to
    // work from.
    auto finding = requireOwnRow(id);
    const UserMaterial row = co_await std::move(finding);
    // Begun for the learner, the removal goes to its end: files and rows go together.
    auto removing = MaterialRecords::remove(database, appPaths, row);
    co_await std::move(removing);
    materialsLanded(container);
}

QMap<QString, QString> MaterialLocalService::parseUrl(const QString& address)
{
    // Strict parsing rejects malformed text, such as an address containing a space, and the title
    // is then empty. A valid address without a host, such as a bare relative path, also gives an
    // empty title.
    const QUrl url(address, QUrl::StrictMode);
    return { { QStringLiteral("title"), url.isValid() ? url.host() : QString() },
        { QStringLiteral("description"), QString() }, { QStringLiteral("coverImage"), QString() },
        { QStringLiteral("author"), QString() } };
}

QCoro::Task<std::optional<LearningMaterial>> MaterialLocalService::getMaterial(qint64 id)
{
    // Saved before the wait, so the material names the learner the lookup was begun for.
    const Learner owner = _learner.learner();
    auto finding = ownRow(id);
    const std::optional<UserMaterial> row = co_await std::move(finding);
    co_return row ? std::optional<LearningMaterial>(MaterialRecords::fromRow(*row, owner)) : std::nullopt;
}

// The result doubles as proof of ownership: `OwnMaterialRow` can only be made by this class, which
// lets `readChapters` skip asking again.
QCoro::Task<std::optional<OwnMaterialRow>> MaterialLocalService::getMaterialRow(qint64 id)
{
    auto finding = ownRow(id);
    std::optional<UserMaterial> row = co_await std::move(finding);
    co_return row ? std::optional<OwnMaterialRow>(OwnMaterialRow(std::move(*row))) : std::nullopt;
}

// Asks nothing about the owner, so callers must settle that first: `getChapters` by finding the
// row, `readChapters` by taking an `OwnMaterialRow`.
QCoro::Task<std::vector<LocalEpubChapter>> MaterialLocalService::chapterRows(qint64 materialId) const
{
    const std::shared_ptr<AppDatabase> database = db();
    // The id settles ties, keeping the order stable: two rows with sort order 3 and ids 12 and 9
    // come back as 9, then 12.
    Query query { .where = LocalEpubChaptersTable::materialId == materialId,
        .orderBy = { LocalEpubChaptersTable::sortOrder.asc(), LocalEpubChaptersTable::id.asc() } };
    auto selecting = database->select<LocalEpubChaptersTable>(std::move(query));
    co_return co_await std::move(selecting);
}

QCoro::Task<std::vector<LocalEpubChapter>> MaterialLocalService::getChapters(qint64 materialId)
{
    auto finding = requireOwnRow(materialId);
    co_await std::move(finding);
    auto listing = chapterRows(materialId);
    co_return co_await std::move(listing);
}

QCoro::Task<std::vector<PublicBookChapter>> MaterialLocalService::readChapters(OwnMaterialRow book) const
{
    const std::shared_ptr<AppPaths> appPaths = paths();
    const qint64 materialId = book.row().id;
    auto listing = chapterRows(materialId);
    const std::vector<LocalEpubChapter> rows = co_await std::move(listing);
    std::vector<PublicBookChapter> chapters;
    chapters.reserve(rows.size());
    for (const LocalEpubChapter& row : rows) {
        // The file is found by sort order, not by the row's `filename`, so changing a row's sort
        // order without renaming its file would break the link. Files are read one after another,
        // and one failed read ends the whole call with no partial list.
        auto reading = LocalChapterFileService::readChapterFile(
            appPaths, materialId, LocalChapterFileService::buildChapterFileName(int(row.sortOrder)));
        QString text = co_await std::move(reading);
        chapters.push_back(PublicBookChapter { .id = row.id,
            .materialId = row.materialId,
            .title = row.title,
            .content = std::move(text),
            .sortOrder = row.sortOrder,
            .filename = row.filename });
    }
    co_return chapters;
}

// Goes straight to the file without looking up a chapter row, so a sort order no chapter has is
// treated as a missing file.
QCoro::Task<QString> MaterialLocalService::getChapterContent(qint64 materialId, qint64 sortOrder)
{
    const std::shared_ptr<AppPaths> appPaths = paths();
    auto finding = requireOwnRow(materialId);
    co_await std::move(finding);
    auto reading = LocalChapterFileService::readChapterFile(
        appPaths, materialId, LocalChapterFileService::buildChapterFileName(int(sortOrder)));
    co_return co_await std::move(reading);
}

QCoro::Task<std::optional<QString>> MaterialLocalService::readableCover(std::optional<QString> coverUrl) const
{
    // No cover is an ordinary state, answered at once without resolving the folder or starting a
    // worker.
    if (!coverUrl || coverUrl->isEmpty()) {
        co_return std::nullopt;
    }
    const std::shared_ptr<AppPaths> appPaths = paths();
    auto coversFolder = appPaths->covers();
    const QString covers = co_await std::move(coversFolder);
    const QString path = *coverUrl;
    QCoro::Task<std::optional<QString>> checking
        = runOnWorker([path, covers] { return MaterialFileStore::readableCover(path, covers); });
    co_return co_await std::move(checking);
}

QCoro::Task<std::optional<QString>> MaterialLocalService::readableCopy(qint64 id) const
{
    auto finding = requireOwnRow(id);
    const UserMaterial row = co_await std::move(finding);
    // A material without a copy, such as one made from an address, gives none; only a row that is
    // not the learner's is an error.
    if (!row.localFilePath || row.localFilePath->isEmpty()) {
        co_return std::nullopt;
    }
    const std::shared_ptr<AppPaths> appPaths = paths();
    auto booksFolder = appPaths->books();
    const QString books = co_await std::move(booksFolder);
    const QString path = *row.localFilePath;
    QCoro::Task<std::optional<QString>> checking
        = runOnWorker([path, books] { return MaterialFileStore::readableBookCopy(path, books); });
    co_return co_await std::move(checking);
}

QCoro::Task<std::optional<QString>> MaterialLocalService::readableChapterImage(qint64 materialId, QString path) const
{
    const std::shared_ptr<AppPaths> appPaths = paths();
    auto epubFolder = appPaths->epub();
    const QString epub = co_await std::move(epubFolder);
    // The material's id goes along with the folder because the check is narrower than for covers:
    // the picture must lie in this material's own folder, not just anywhere under the shared one.
    QCoro::Task<std::optional<QString>> checking = runOnWorker(
        [path, epub, materialId] { return MaterialFileStore::readableChapterImage(path, epub, materialId); });
    co_return co_await std::move(checking);
}

} // namespace kestrine
