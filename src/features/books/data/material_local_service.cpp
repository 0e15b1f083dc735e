#include "features/books/data/material_local_service.h"

#include "core/async/async_providers.h"
#include "core/async/run_on_worker.h"
#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "core/persistence/app_database.h"
#include "core/persistence/connection.h"
#include "core/persistence/persistence_providers.h"
#include "core/session/account_guard.h"
#include "core/storage/app_paths.h"
#include "core/storage/storage_providers.h"
#include "core/text/text_util.h"
#include "features/books/data/local_chapter_file_service.h"
#include "features/books/data/material_file_store.h"
#include "features/books/domain/picked_file.h"

#include <QLoggingCategory>
#include <QUrl>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcMaterials, "kestrine.books.materials", QtWarningMsg)

const QString kMaterialStatusSuccess = QStringLiteral("SUCCESS");
// What the learner reads of a material that is not theirs (another learner's, or any once they no
// longer use the application), exactly as of one that is missing.
const QString kMaterialMissing = QStringLiteral("资料不存在");

// The folders of the storage root a material's files live in.
struct MaterialFolders {
    QString books;
    QString covers;
    QString epub;
};

QCoro::Task<MaterialFolders> materialFoldersOf(std::shared_ptr<AppPaths> appPaths)
{
    MaterialFolders folders;
    auto booksFolder = appPaths->books();
    folders.books = co_await std::move(booksFolder);
    auto coversFolder = appPaths->covers();
    folders.covers = co_await std::move(coversFolder);
    auto epubFolder = appPaths->epub();
    folders.epub = co_await std::move(epubFolder);
    co_return folders;
}

QCoro::Task<QString> materialCopyInto(
    QString source, QCoro::Task<QString> folderTask, MaterialFileStore::CopyName copy, qint64 nowMs)
{
    const QString folder = co_await std::move(folderTask);
    QCoro::Task<QString> copying = runOnWorker(
        [copy, source, folder, nowMs] { return MaterialFileStore::copyInto(copy, source, folder, nowMs); });
    co_return co_await std::move(copying);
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
    if (!_learner.holds()) {
        co_return std::nullopt;
    }
    const std::shared_ptr<AppDatabase> database = db();
    auto finding = database->selectFirst<UserMaterialsTable>(
        { .where = UserMaterialsTable::id == id && UserMaterialsTable::userId == userId() });
    co_return co_await std::move(finding);
}

QCoro::Task<UserMaterial> MaterialLocalService::requireOwnRow(qint64 id) const
{
    auto finding = ownRow(id);
    std::optional<UserMaterial> row = co_await std::move(finding);
    if (!row) {
        throw StateError(kMaterialMissing);
    }
    co_return std::move(*row);
}

LearningMaterial MaterialLocalService::fromRow(const UserMaterial& row, std::optional<Learner> owner)
{
    return LearningMaterial { .id = row.id,
        .name = row.name,
        .description = row.description,
        .type = row.type,
        .scope = row.scope,
        .url = row.url,
        .originalFileUrl = row.originalFileUrl,
        .fileSuffix = row.fileSuffix,
        .sourceType = row.sourceType,
        .category = row.category,
        .coverUrl = row.coverUrl,
        .author = row.author,
        .status = row.status,
        .owner = owner };
}

UserMaterialsCompanion MaterialLocalService::toInsertRecord(const LearningMaterial& material, qint64 userId)
{
    return UserMaterialsCompanion::insert({ .userId = userId,
                                              .name = material.name,
                                              .type = material.type,
                                              .fileSuffix = material.fileSuffix,
                                              .sourceType = material.sourceType },
        { .description = material.description,
            .scope = material.scope,
            .url = material.url,
            .originalFileUrl = material.originalFileUrl,
            .category = material.category,
            .coverUrl = material.coverUrl,
            .author = material.author });
}

QCoro::Task<std::vector<LearningMaterial>> MaterialLocalService::loadLocalMaterials() const
{
    if (!_learner.holds()) {
        co_return std::vector<LearningMaterial>();
    }
    const std::shared_ptr<AppDatabase> database = db();
    const Learner owner = _learner.learner();
    Query query { .where = UserMaterialsTable::userId == userId() };
    auto selecting = database->select<UserMaterialsTable>(std::move(query));
    const std::vector<UserMaterial> rows = co_await std::move(selecting);
    std::vector<LearningMaterial> materials;
    materials.reserve(rows.size());
    for (const UserMaterial& row : rows) {
        materials.push_back(fromRow(row, owner));
    }
    co_return materials;
}

QCoro::Task<LearningMaterial> MaterialLocalService::createMaterial(QString name, QString description, QString type,
    QString scope, QString url, std::optional<QString> category, std::optional<QString> author)
{
    const std::shared_ptr<Executor> database = _learner.writesTo(db());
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
    UserMaterialsCompanion record = toInsertRecord(material, userId());
    record.syncStatus = QStringLiteral("localOnly");
    auto inserting = database->insert(std::move(record));
    material.id = co_await std::move(inserting);
    co_return material;
}

QCoro::Task<QString> MaterialLocalService::uploadCover(QString filePath)
{
    const std::shared_ptr<AppPaths> appPaths = paths();
    auto copying = materialCopyInto(filePath, appPaths->covers(), Stores::coverCopy, clock()->nowMs());
    co_return co_await std::move(copying);
}

QCoro::Task<LearningMaterial> MaterialLocalService::uploadBook(QString filePath, QString name, QString description,
    QString type, QString scope, std::optional<QString> coverFilePath, std::optional<QString> category,
    std::optional<QString> author, LocalEpubParser::Progress progress, std::function<void(const EpubChapters&)> skipped)
{
    if (type.toLower() == QLatin1String("epub")) {
        auto importing = importEpub(std::move(filePath), std::move(name), std::move(description), std::move(type),
            std::move(scope), std::move(coverFilePath), std::move(category), std::move(author), std::move(progress),
            std::move(skipped));
        co_return co_await std::move(importing);
    }
    // Everything read from the container is read before the first wait.
    const std::shared_ptr<Executor> database = _learner.writesTo(db());
    const qint64 owner = userId();
    const qint64 nowMs = clock()->nowMs();
    const std::shared_ptr<AppPaths> appPaths = paths();
    auto copying = materialCopyInto(filePath, appPaths->books(), Stores::bookCopy, nowMs);
    const QString copyPath = co_await std::move(copying);
    std::optional<QString> cover;
    if (coverFilePath) {
        auto storing = materialCopyInto(*coverFilePath, appPaths->covers(), Stores::coverCopy, nowMs);
        cover = co_await std::move(storing);
    }
    LearningMaterial material
        = uploadedMaterial(filePath, name, description, type, scope, category.value_or(QString()), cover, author);
    material.owner = _learner.learner();
    UserMaterialsCompanion record = toInsertRecord(material, owner);
    record.localFilePath = std::optional<QString>(copyPath);
    record.syncStatus = QStringLiteral("localOnly");
    auto inserting = database->insert(std::move(record));
    material.id = co_await std::move(inserting);
    co_return material;
}

LearningMaterial MaterialLocalService::uploadedMaterial(const QString& filePath, const QString& name,
    const QString& description, const QString& type, const QString& scope, const QString& category,
    const std::optional<QString>& cover, const std::optional<QString>& author)
{
    return LearningMaterial { .name = name,
        .description = description,
        .type = type,
        .scope = scope,
        .url = QString(),
        .originalFileUrl = QString(),
        .fileSuffix = pickedFileSuffix(filePath),
        .sourceType = QStringLiteral("upload_file"),
        .category = category,
        .coverUrl = cover,
        .author = author,
        .status = kMaterialStatusSuccess };
}

QCoro::Task<LearningMaterial> MaterialLocalService::importEpub(QString filePath, QString name, QString description,
    QString type, QString scope, std::optional<QString> coverFilePath, std::optional<QString> category,
    std::optional<QString> author, LocalEpubParser::Progress progress, std::function<void(const EpubChapters&)> skipped)
{
    // Everything read from the container is read before the first wait.
    const std::shared_ptr<AppDatabase> database = db();
    const std::shared_ptr<Executor> writes = _learner.writesTo(database);
    const qint64 owner = userId();
    const qint64 nowMs = clock()->nowMs();
    const std::shared_ptr<AppPaths> appPaths = paths();
    // Held until the import has ended: the program waits for it before it ends.
    const EpubLimits limits = _limits;
    std::unique_ptr<BookImports::Running> running = _container->read(bookImportsProvider)->begin();
    // What the import made so far, all removed when it does not end with the book stored.
    EpubImportMade made;
    std::exception_ptr failure;
    LearningMaterial material;
    try {
        auto copying = materialCopyInto(filePath, appPaths->books(), Stores::bookCopy, nowMs);
        made.copy = co_await std::move(copying);
        if (coverFilePath) {
            auto storing = materialCopyInto(*coverFilePath, appPaths->covers(), Stores::coverCopy, nowMs);
            made.cover = co_await std::move(storing);
        }
        running->check();
        // The book's id is taken now, its row written only at the end: the chapter files and the
        // pictures they point at live in the book's own folder from the start.
        auto reserving = reserveMaterialId(database);
        made.id = co_await std::move(reserving);
        running->setMaterialId(*made.id);
        auto recording = recordImport(appPaths, made);
        co_await std::move(recording);
        running->check();

        auto reading = LocalEpubParser::parseMetaInfo(appPaths, made.copy, limits);
        const EpubMetaInfo meta = co_await std::move(reading);
        made.bookCover = meta.coverPath;
        if (made.bookCover) {
            auto rerecording = recordImport(appPaths, made);
            co_await std::move(rerecording);
        }
        if (!author || author->isEmpty()) {
            author = meta.author;
        }
        std::optional<QString> cover = made.cover;
        if (!coverFilePath && meta.coverPath) {
            cover = meta.coverPath;
        }
        // The dialog always passes a name; the book's own title stands in only for none.
        if (text::trim(name).isEmpty()) {
            name = meta.title;
        }
        running->check();

        auto parsing = LocalEpubParser::parseChapters(
            appPaths, made.copy, *made.id, std::move(progress), limits, running->stop());
        const EpubChapters chapters = co_await std::move(parsing);
        material
            = uploadedMaterial(filePath, name, description, type, scope, category.value_or(QString()), cover, author);
        material.id = *made.id;
        material.owner = _learner.learner();
        UserMaterialsCompanion record = toInsertRecord(material, owner);
        record.id = *made.id;
        record.localFilePath = std::optional<QString>(made.copy);
        record.syncStatus = QStringLiteral("localOnly");
        auto storing = storeBook(writes, std::move(record), chapters, *running);
        co_await std::move(storing);
        if (skipped && chapters.skippedAny()) {
            skipped(chapters);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcMaterials).noquote() << "book not imported:" << errorText(failure);
        auto discarding = discardImport(appPaths, made);
        co_await std::move(discarding);
        running.reset();
        std::rethrow_exception(failure);
    }
    auto forgetting = forgetImportRecord(appPaths, *made.id);
    co_await std::move(forgetting);
    running.reset();
    co_return material;
}

QCoro::Task<qint64> MaterialLocalService::reserveMaterialId(std::shared_ptr<AppDatabase> database)
{
    // An AUTOINCREMENT table never hands out an id above its sequence again: raising the sequence
    // past every id in use keeps this one for the book until its row is written, whatever other
    // rows come meanwhile. An import that fails leaves only a gap.
    std::function<qint64(Connection&)> reserve = [](Connection& connection) {
        const SqlResult found = connection.query(
            QStringLiteral("SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = 'user_materials'), 0), "
                           "coalesce((SELECT max(id) FROM user_materials), 0))"));
        const qint64 id = found.value(0, 0).toInt() + 1;
        connection.execute(
            QStringLiteral("UPDATE sqlite_sequence SET seq = ? WHERE name = 'user_materials'"), { SqlValue(id) });
        if (connection.changes() == 0) {
            connection.execute(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES ('user_materials', ?)"),
                { SqlValue(id) });
        }
        return id;
    };
    auto reserving = database->run<qint64>(std::move(reserve));
    co_return co_await std::move(reserving);
}

QCoro::Task<> MaterialLocalService::storeBook(std::shared_ptr<Executor> database, UserMaterialsCompanion record,
    EpubChapters chapters, const BookImports::Running& running)
{
    std::vector<LocalEpubChaptersCompanion> rows = chapterRows(record.id.value(), chapters);
    // The book and all its chapter rows in one transaction: a card shows only with all its
    // chapters. An import told to stop while it waited for its turn stores nothing.
    auto body
        = [record = std::move(record), rows = std::move(rows), &running](Executor& scope) mutable -> QCoro::Task<> {
        running.check();
        auto inserting = scope.insert(std::move(record));
        co_await std::move(inserting);
        auto chaptering = scope.insertAll(std::move(rows));
        co_await std::move(chaptering);
    };
    auto storing = database->transaction(std::move(body));
    co_await std::move(storing);
}

QCoro::Task<> MaterialLocalService::recordImport(std::shared_ptr<AppPaths> appPaths, EpubImportMade made)
{
    auto epubFolder = appPaths->epub();
    const QString epub = co_await std::move(epubFolder);
    QStringList files { made.copy };
    for (const std::optional<QString>& cover : { made.cover, made.bookCover }) {
        if (cover) {
            files.append(*cover);
        }
    }
    const qint64 id = *made.id;
    QCoro::Task<> writing = runOnWorker([epub, id, files] { MaterialFileStore::writeImportRecord(epub, id, files); });
    co_await std::move(writing);
}

QCoro::Task<> MaterialLocalService::forgetImportRecord(std::shared_ptr<AppPaths> appPaths, qint64 materialId)
{
    try {
        auto epubFolder = appPaths->epub();
        const QString epub = co_await std::move(epubFolder);
        QCoro::Task<> removing
            = runOnWorker([epub, materialId] { MaterialFileStore::removeImportRecord(epub, materialId); });
        co_await std::move(removing);
    } catch (const std::exception& e) {
        // The next start finds the book stored and only removes the record.
        qCWarning(lcMaterials) << "import record not removed:" << e.what();
    }
}

QCoro::Task<> MaterialLocalService::discardImport(std::shared_ptr<AppPaths> appPaths, EpubImportMade made)
{
    try {
        auto resolving = materialFoldersOf(appPaths);
        const MaterialFolders folders = co_await std::move(resolving);
        QCoro::Task<> removing
            = runOnWorker([made, books = folders.books, covers = folders.covers, epub = folders.epub] {
                  MaterialFileStore::removeFileInside(made.copy, books);
                  for (const std::optional<QString>& cover : { made.cover, made.bookCover }) {
                      if (cover) {
                          MaterialFileStore::removeFileInside(*cover, covers);
                      }
                  }
                  if (made.id) {
                      // The folder, and the record in it, go last: should anything before fail, the next
                      // start removes the rest.
                      MaterialFileStore::removeChapterFolder(epub, *made.id);
                  }
              });
        co_await std::move(removing);
    } catch (const std::exception& e) {
        qCWarning(lcMaterials) << "book not imported, its files not all removed:" << e.what();
    }
}

QString MaterialLocalService::UnfinishedBooks::sentence() const
{
    const auto named = [](const QStringList& names) {
        return names.size() == 1 ? QStringLiteral("《%1》").arg(names.front())
                                 : QStringLiteral(" %1 本书").arg(names.size());
    };
    if (!completed.isEmpty() && !removed.isEmpty()) {
        return QStringLiteral("上次未导入完成的书中，%1 本已补全章节，%2 本无法补全，已移除，请重新导入")
            .arg(completed.size())
            .arg(removed.size());
    }
    if (!completed.isEmpty()) {
        return QStringLiteral("上次未导入完成的%1已补全章节").arg(named(completed));
    }
    if (!removed.isEmpty()) {
        return QStringLiteral("上次未导入完成的%1无法补全章节，已移除，请重新导入").arg(named(removed));
    }
    return {};
}

QCoro::Task<MaterialLocalService::UnfinishedBooks> MaterialLocalService::repairUnfinishedBooks(QDateTime runStarted)
{
    // Everything read from the container is read before the first wait: the run may end while
    // this goes on.
    const std::shared_ptr<AppDatabase> database = db();
    const std::shared_ptr<AppPaths> appPaths = paths();
    const std::shared_ptr<BookImports> imports = _container->read(bookImportsProvider);
    const EpubLimits limits = _limits;
    auto resolving = materialFoldersOf(appPaths);
    const MaterialFolders folders = co_await std::move(resolving);
    const QString books = folders.books;
    const QString covers = folders.covers;
    const QString epub = folders.epub;

    // Imports the program ended midway: none of them left a row, unless it was stored and only its
    // record stayed.
    QCoro::Task<std::vector<std::pair<qint64, QStringList>>> listing
        = runOnWorker([epub] { return MaterialFileStore::importRecords(epub); });
    const std::vector<std::pair<qint64, QStringList>> records = co_await std::move(listing);
    for (const auto& record : records) {
        const qint64 id = record.first;
        const QStringList files = record.second;
        // An import of this run keeps its own record.
        if (imports->isImporting(id)) {
            continue;
        }
        auto finding = database->selectFirst<UserMaterialsTable>({ .where = UserMaterialsTable::id == id });
        const bool stored = (co_await std::move(finding)).has_value();
        QCoro::Task<> removing = runOnWorker([epub, books, covers, id, files, stored] {
            if (stored) {
                MaterialFileStore::removeImportRecord(epub, id);
                return;
            }
            for (const QString& file : files) {
                if (!MaterialFileStore::removeFileInside(file, books)) {
                    MaterialFileStore::removeFileInside(file, covers);
                }
            }
            MaterialFileStore::removeChapterFolder(epub, id);
        });
        co_await std::move(removing);
    }

    // Cards an earlier version left without chapter rows: it stored the book first and its chapters
    // later, so an import it did not finish left chapter files and no rows. Their chapters are read
    // again from the book's copy, or the card goes. (A card without chapter files was never an
    // import under way, and is left as it is; nor is a card made since this run started.)
    UnfinishedBooks repaired;
    auto selecting = database->selectRaw(
        QStringLiteral("SELECT id, name, local_file_path FROM user_materials WHERE lower(type) = 'epub' "
                       "AND source_type = 'upload_file' AND created_at < ? AND NOT EXISTS (SELECT 1 FROM "
                       "local_epub_chapters WHERE local_epub_chapters.material_id = user_materials.id) ORDER BY id"),
        { SqlValue(runStarted.toSecsSinceEpoch()) });
    const SqlResult broken = co_await std::move(selecting);
    for (int row = 0; row < broken.size(); ++row) {
        const qint64 id = broken[row].read<qint64>(QStringLiteral("id"));
        const QString name = broken[row].read<QString>(QStringLiteral("name"));
        const QString copy
            = broken[row].read<std::optional<QString>>(QStringLiteral("local_file_path")).value_or(QString());
        QCoro::Task<bool> looking = runOnWorker([epub, id] { return MaterialFileStore::hasChapterFiles(epub, id); });
        if (!(co_await std::move(looking))) {
            continue;
        }
        std::unique_ptr<BookImports::Running> running = imports->begin();
        bool completed = false;
        try {
            if (!copy.isEmpty() && AppPaths::isInsideFolder(copy, books)) {
                QCoro::Task<bool> clearing
                    = runOnWorker([epub, id] { return MaterialFileStore::removeChapterFolder(epub, id); });
                co_await std::move(clearing);
                auto parsing = LocalEpubParser::parseChapters(appPaths, copy, id, {}, limits, running->stop());
                const EpubChapters chapters = co_await std::move(parsing);
                if (!chapters.chapters.empty()) {
                    std::vector<LocalEpubChaptersCompanion> rows = chapterRows(id, chapters);
                    auto body = [rows = std::move(rows), &running](Executor& scope) mutable -> QCoro::Task<> {
                        running->check();
                        auto inserting = scope.insertAll(std::move(rows));
                        co_await std::move(inserting);
                    };
                    auto storing = database->transaction(std::move(body));
                    co_await std::move(storing);
                    completed = true;
                }
            }
        } catch (const std::exception& e) {
            qCWarning(lcMaterials) << "unfinished book not completed:" << e.what();
        }
        if (!completed && !*running->stop()) {
            auto finding = database->selectFirst<UserMaterialsTable>({ .where = UserMaterialsTable::id == id });
            if (const std::optional<UserMaterial> row = co_await std::move(finding)) {
                auto deleting = removeMaterial(database, appPaths, *row);
                co_await std::move(deleting);
            }
        }
        if (*running->stop()) {
            // The program ends: the card stays for the next start.
            break;
        }
        (completed ? repaired.completed : repaired.removed).append(name);
    }
    co_return repaired;
}

std::vector<LocalEpubChaptersCompanion> MaterialLocalService::chapterRows(
    qint64 materialId, const EpubChapters& chapters)
{
    std::vector<LocalEpubChaptersCompanion> rows;
    rows.reserve(chapters.chapters.size());
    for (const EpubChapter& chapter : chapters.chapters) {
        rows.push_back(LocalEpubChaptersCompanion::insert({ .materialId = materialId, .title = chapter.title },
            { .content = std::optional<QString>(),
                .sortOrder = qint64(chapter.position),
                .filename = LocalChapterFileService::buildChapterFileName(chapter.position) }));
    }
    return rows;
}

QCoro::Task<LearningMaterial> MaterialLocalService::updateMaterial(qint64 id, QString name, QString description,
    QString type, QString scope, QString url, std::optional<QString> category, std::optional<QString> coverUrl,
    std::optional<QString> author)
{
    auto finding = requireOwnRow(id);
    co_await std::move(finding);
    const std::shared_ptr<Executor> database = _learner.writesTo(db());
    UserMaterialsCompanion changes { .name = name,
        .description = description,
        .type = type,
        .scope = scope,
        .url = url,
        .updatedAt = std::optional<QDateTime>(clock()->now()) };
    if (category) {
        changes.category = *category;
    }
    if (coverUrl) {
        changes.coverUrl = coverUrl;
    }
    if (author) {
        changes.author = author;
    }
    auto updating
        = database->update(std::move(changes), UserMaterialsTable::id == id && UserMaterialsTable::userId == userId());
    co_await std::move(updating);
    auto reading = getMaterial(id);
    const std::optional<LearningMaterial> stored = co_await std::move(reading);
    if (!stored) {
        throw StateError(kMaterialMissing);
    }
    co_return *stored;
}

QCoro::Task<> MaterialLocalService::deleteMaterial(qint64 id)
{
    const std::shared_ptr<Executor> database = _learner.writesTo(db());
    const std::shared_ptr<AppPaths> appPaths = paths();
    auto finding = requireOwnRow(id);
    const UserMaterial row = co_await std::move(finding);
    auto removing = removeMaterial(database, appPaths, row);
    co_await std::move(removing);
}

QCoro::Task<> MaterialLocalService::removeMaterial(
    std::shared_ptr<Executor> database, std::shared_ptr<AppPaths> appPaths, UserMaterial row)
{
    const qint64 id = row.id;
    auto booksFolder = appPaths->books();
    const QString books = co_await std::move(booksFolder);
    auto coversFolder = appPaths->covers();
    const QString covers = co_await std::move(coversFolder);
    const QString bookCopy = row.localFilePath.value_or(QString());
    // A copied server material carries the service's cover address: never a file of ours to remove.
    const QString cover = row.remoteId ? QString() : row.coverUrl.value_or(QString());
    QCoro::Task<> removing = runOnWorker([bookCopy, books, cover, covers] {
        MaterialFileStore::removeFileInside(bookCopy, books);
        MaterialFileStore::removeFileInside(cover, covers);
    });
    co_await std::move(removing);
    if (row.fileSuffix == QLatin1String("epub")) {
        try {
            auto epubFolder = appPaths->epub();
            const QString epub = co_await std::move(epubFolder);
            QCoro::Task<bool> clearing
                = runOnWorker([epub, id] { return MaterialFileStore::removeChapterFolder(epub, id); });
            co_await std::move(clearing);
            auto deleting = database->deleteWhere<LocalEpubChaptersTable>(LocalEpubChaptersTable::materialId == id);
            co_await std::move(deleting);
        } catch (const std::exception& e) {
            qCWarning(lcMaterials) << "book chapters not removed:" << e.what();
        }
    }
    auto deleting = database->deleteWhere<UserMaterialsTable>(UserMaterialsTable::id == id);
    co_await std::move(deleting);
}

QMap<QString, QString> MaterialLocalService::parseUrl(const QString& address)
{
    const QUrl url(address, QUrl::StrictMode);
    return { { QStringLiteral("title"), url.isValid() ? url.host() : QString() },
        { QStringLiteral("description"), QString() }, { QStringLiteral("coverImage"), QString() },
        { QStringLiteral("author"), QString() } };
}

QCoro::Task<std::optional<LearningMaterial>> MaterialLocalService::getMaterial(qint64 id)
{
    const Learner owner = _learner.learner();
    auto finding = ownRow(id);
    const std::optional<UserMaterial> row = co_await std::move(finding);
    co_return row ? std::optional<LearningMaterial>(fromRow(*row, owner)) : std::nullopt;
}

QCoro::Task<std::optional<UserMaterial>> MaterialLocalService::getMaterialRow(qint64 id)
{
    auto finding = ownRow(id);
    co_return co_await std::move(finding);
}

QCoro::Task<std::vector<LocalEpubChapter>> MaterialLocalService::getChapters(qint64 materialId)
{
    const std::shared_ptr<AppDatabase> database = db();
    auto finding = requireOwnRow(materialId);
    co_await std::move(finding);
    Query query { .where = LocalEpubChaptersTable::materialId == materialId,
        .orderBy = { LocalEpubChaptersTable::sortOrder.asc(), LocalEpubChaptersTable::id.asc() } };
    auto selecting = database->select<LocalEpubChaptersTable>(std::move(query));
    co_return co_await std::move(selecting);
}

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

QCoro::Task<std::optional<QString>> MaterialLocalService::readableChapterImage(qint64 materialId, QString path) const
{
    const std::shared_ptr<AppPaths> appPaths = paths();
    auto epubFolder = appPaths->epub();
    const QString epub = co_await std::move(epubFolder);
    QCoro::Task<std::optional<QString>> checking = runOnWorker(
        [path, epub, materialId] { return MaterialFileStore::readableChapterImage(path, epub, materialId); });
    co_return co_await std::move(checking);
}

} // namespace kestrine
