#include "features/books/data/material_local_service.h"

#include "core/async/async_providers.h"
#include "core/async/run_on_worker.h"
#include "core/errors/app_failure.h"
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/session/account_guard.h"
#include "core/storage/app_paths.h"
#include "core/storage/storage_providers.h"
#include "core/text/text_util.h"
#include "features/auth/auth_providers.h"
#include "features/books/data/local_chapter_file_service.h"
#include "features/books/data/material_file_store.h"
#include "features/books/domain/picked_file.h"

#include <QLoggingCategory>
#include <QUrl>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcMaterials, "kestrine.books.materials", QtWarningMsg)

const QString kMaterialStatusSuccess = QStringLiteral("SUCCESS");
const QString kMaterialMissing = QStringLiteral("资料不存在");

QCoro::Task<QString> materialCopyInto(QString source, QCoro::Task<QString> folderTask, qint64 nowMs)
{
    const QString folder = co_await std::move(folderTask);
    QCoro::Task<QString> copying
        = runOnWorker([source, folder, nowMs] { return MaterialFileStore::copyInto(source, folder, nowMs); });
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

qint64 MaterialLocalService::userId() const
{
    try {
        return AccountGuard::ofLearner(*_container).materialsUserId();
    } catch (const std::exception& e) {
        qCWarning(lcMaterials) << "session not read:" << e.what();
        return 0;
    }
}

LearningMaterial MaterialLocalService::fromRow(const UserMaterial& row)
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
        .status = row.status };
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
    const std::shared_ptr<AppDatabase> database = db();
    Query query { .where = UserMaterialsTable::userId == userId() };
    auto selecting = database->select<UserMaterialsTable>(std::move(query));
    const std::vector<UserMaterial> rows = co_await std::move(selecting);
    std::vector<LearningMaterial> materials;
    materials.reserve(rows.size());
    for (const UserMaterial& row : rows) {
        materials.push_back(fromRow(row));
    }
    co_return materials;
}

QCoro::Task<LearningMaterial> MaterialLocalService::createMaterial(QString name, QString description, QString type,
    QString scope, QString url, std::optional<QString> category, std::optional<QString> author)
{
    const std::shared_ptr<AppDatabase> database = db();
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
        .status = kMaterialStatusSuccess };
    UserMaterialsCompanion record = toInsertRecord(material, userId());
    record.syncStatus = QStringLiteral("localOnly");
    auto inserting = database->insert(std::move(record));
    material.id = co_await std::move(inserting);
    co_return material;
}

QCoro::Task<QString> MaterialLocalService::uploadCover(QString filePath)
{
    const std::shared_ptr<AppPaths> appPaths = paths();
    auto copying = materialCopyInto(filePath, appPaths->covers(), clock()->nowMs());
    co_return co_await std::move(copying);
}

QCoro::Task<LearningMaterial> MaterialLocalService::uploadBook(QString filePath, QString name, QString description,
    QString type, QString scope, std::optional<QString> coverFilePath, std::optional<QString> category,
    std::optional<QString> author, LocalEpubParser::Progress progress, std::function<void(const EpubChapters&)> skipped)
{
    // Everything read from the container is read before the first wait.
    const std::shared_ptr<AppDatabase> database = db();
    const qint64 owner = userId();
    const qint64 nowMs = clock()->nowMs();
    const std::shared_ptr<AppPaths> appPaths = paths();
    auto copying = materialCopyInto(filePath, appPaths->books(), nowMs);
    const QString copyPath = co_await std::move(copying);

    std::optional<QString> cover;
    if (coverFilePath) {
        auto storing = materialCopyInto(*coverFilePath, appPaths->covers(), nowMs);
        cover = co_await std::move(storing);
    }
    const bool epub = type.toLower() == QLatin1String("epub");
    // A book over a safety cap is refused whole; anything else the book gets wrong it keeps.
    std::exception_ptr refused;
    std::optional<QString> bookCover;
    if (epub) {
        try {
            auto reading = LocalEpubParser::parseMetaInfo(appPaths, copyPath, _limits);
            const EpubMetaInfo meta = co_await std::move(reading);
            bookCover = meta.coverPath;
            if (!author || author->isEmpty()) {
                author = meta.author;
            }
            if (!coverFilePath && meta.coverPath) {
                cover = meta.coverPath;
            }
            // The dialog always passes a name; the book's own title stands in only for none.
            if (text::trim(name).isEmpty()) {
                name = meta.title;
            }
        } catch (const ArgumentError&) {
            refused = std::current_exception();
        } catch (const std::exception& e) {
            qCWarning(lcMaterials) << "book metadata not read:" << e.what();
        }
    }
    if (refused) {
        auto discarding = discardRefusedBook(std::nullopt, copyPath, cover, bookCover);
        co_await std::move(discarding);
        std::rethrow_exception(refused);
    }

    LearningMaterial material { .name = name,
        .description = description,
        .type = type,
        .scope = scope,
        .url = QString(),
        .originalFileUrl = QString(),
        .fileSuffix = pickedFileSuffix(filePath),
        .sourceType = QStringLiteral("upload_file"),
        .category = category.value_or(QString()),
        .coverUrl = cover,
        .author = author,
        .status = kMaterialStatusSuccess };
    UserMaterialsCompanion record = toInsertRecord(material, owner);
    record.localFilePath = std::optional<QString>(copyPath);
    record.syncStatus = QStringLiteral("localOnly");
    auto inserting = database->insert(std::move(record));
    material.id = co_await std::move(inserting);

    if (epub) {
        try {
            auto importing = importChapters(database, appPaths, copyPath, material.id, std::move(progress), _limits);
            const EpubChapters imported = co_await std::move(importing);
            if (skipped && imported.skippedAny()) {
                skipped(imported);
            }
        } catch (const ArgumentError&) {
            refused = std::current_exception();
        }
        if (refused) {
            auto discarding = discardRefusedBook(material.id, copyPath, cover, bookCover);
            co_await std::move(discarding);
            std::rethrow_exception(refused);
        }
    }
    co_return material;
}

QCoro::Task<> MaterialLocalService::discardRefusedBook(
    std::optional<qint64> materialId, QString copyPath, std::optional<QString> cover, std::optional<QString> bookCover)
{
    try {
        if (materialId) {
            auto deleting = deleteMaterial(*materialId);
            co_await std::move(deleting);
        }
        const std::shared_ptr<AppPaths> appPaths = paths();
        auto booksFolder = appPaths->books();
        const QString books = co_await std::move(booksFolder);
        auto coversFolder = appPaths->covers();
        const QString covers = co_await std::move(coversFolder);
        const QString copy = materialId ? QString() : copyPath;
        const QString picked = materialId ? QString() : cover.value_or(QString());
        const QString own = bookCover && bookCover != cover ? *bookCover : QString();
        QCoro::Task<> removing = runOnWorker([copy, books, picked, own, covers] {
            MaterialFileStore::removeFileInside(copy, books);
            MaterialFileStore::removeFileInside(picked, covers);
            MaterialFileStore::removeFileInside(own, covers);
        });
        co_await std::move(removing);
    } catch (const std::exception& e) {
        qCWarning(lcMaterials) << "refused book not removed:" << e.what();
    }
}

QCoro::Task<EpubChapters> MaterialLocalService::importChapters(std::shared_ptr<AppDatabase> database,
    std::shared_ptr<AppPaths> appPaths, QString copyPath, qint64 materialId, LocalEpubParser::Progress progress,
    EpubLimits limits)
{
    EpubChapters chapters;
    try {
        auto parsing = LocalEpubParser::parseChapters(appPaths, copyPath, materialId, std::move(progress), limits);
        chapters = co_await std::move(parsing);
        std::vector<LocalEpubChaptersCompanion> rows;
        rows.reserve(chapters.chapters.size());
        for (const EpubChapter& chapter : chapters.chapters) {
            rows.push_back(LocalEpubChaptersCompanion::insert({ .materialId = materialId, .title = chapter.title },
                { .content = std::optional<QString>(),
                    .sortOrder = qint64(chapter.position),
                    .filename = LocalChapterFileService::buildChapterFileName(chapter.position) }));
        }
        // One request and one commit for the whole book: a commit per chapter made a book of a few
        // hundred chapters wait for as many disk flushes.
        auto inserting = database->insertAll(std::move(rows));
        co_await std::move(inserting);
    } catch (const ArgumentError&) {
        throw;
    } catch (const std::exception& e) {
        // The material stays, without chapter rows; its chapter files are removed with it.
        qCWarning(lcMaterials) << "book chapters not imported:" << e.what();
    }
    co_return chapters;
}

QCoro::Task<LearningMaterial> MaterialLocalService::updateMaterial(qint64 id, QString name, QString description,
    QString type, QString scope, QString url, std::optional<QString> category, std::optional<QString> coverUrl,
    std::optional<QString> author)
{
    const std::shared_ptr<AppDatabase> database = db();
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
    auto updating = database->update(std::move(changes), UserMaterialsTable::id == id);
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
    const std::shared_ptr<AppDatabase> database = db();
    const std::shared_ptr<AppPaths> appPaths = paths();
    auto finding = database->selectFirst<UserMaterialsTable>({ .where = UserMaterialsTable::id == id });
    const std::optional<UserMaterial> row = co_await std::move(finding);
    if (row) {
        auto booksFolder = appPaths->books();
        const QString books = co_await std::move(booksFolder);
        auto coversFolder = appPaths->covers();
        const QString covers = co_await std::move(coversFolder);
        const QString bookCopy = row->localFilePath.value_or(QString());
        // A copied server material carries the service's cover address: never a file of ours to remove.
        const QString cover = row->remoteId ? QString() : row->coverUrl.value_or(QString());
        QCoro::Task<> removing = runOnWorker([bookCopy, books, cover, covers] {
            MaterialFileStore::removeFileInside(bookCopy, books);
            MaterialFileStore::removeFileInside(cover, covers);
        });
        co_await std::move(removing);
        if (row->fileSuffix == QLatin1String("epub")) {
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
    const std::shared_ptr<AppDatabase> database = db();
    auto finding = database->selectFirst<UserMaterialsTable>({ .where = UserMaterialsTable::id == id });
    const std::optional<UserMaterial> row = co_await std::move(finding);
    co_return row ? std::optional<LearningMaterial>(fromRow(*row)) : std::nullopt;
}

QCoro::Task<std::vector<LocalEpubChapter>> MaterialLocalService::getChapters(qint64 materialId)
{
    const std::shared_ptr<AppDatabase> database = db();
    Query query { .where = LocalEpubChaptersTable::materialId == materialId,
        .orderBy = { LocalEpubChaptersTable::sortOrder.asc(), LocalEpubChaptersTable::id.asc() } };
    auto selecting = database->select<LocalEpubChaptersTable>(std::move(query));
    co_return co_await std::move(selecting);
}

QCoro::Task<QString> MaterialLocalService::getChapterContent(qint64 materialId, qint64 sortOrder)
{
    auto reading = LocalChapterFileService::readChapterFile(
        paths(), materialId, LocalChapterFileService::buildChapterFileName(int(sortOrder)));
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
