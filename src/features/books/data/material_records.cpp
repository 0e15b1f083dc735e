/*
 * Turns a material into its database row and back, and deletes a material together with its files.
 * The conversions are plain synchronous field copies, while the folder lookup and the removal are
 * coroutines that wait on AppPaths, a worker and the database in turn. Removal works from the row
 * rather than the domain value, because only the row carries the local file path and the remote id
 * it decides by.
 */
#include "features/books/data/material_records.h"

#include "core/async/run_on_worker.h"
#include "core/persistence/app_database.h"
#include "core/storage/app_paths.h"
#include "features/books/data/material_file_store.h"
#include "features/books/domain/picked_file.h"

#include <QLoggingCategory>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcMaterialRecords, "kestrine.books.materials", QtWarningMsg)

const QString kMaterialRecordsSuccess = QStringLiteral("SUCCESS");

} // namespace

QCoro::Task<MaterialRecords::Folders> MaterialRecords::foldersOf(std::shared_ptr<AppPaths> appPaths)
{
    // The lookups run one after another, so an exception from any of them ends the coroutine with
    // no partly filled Folders returned.
    Folders folders;
    auto booksFolder = appPaths->books();
    folders.books = co_await std::move(booksFolder);
    auto coversFolder = appPaths->covers();
    folders.covers = co_await std::move(coversFolder);
    auto epubFolder = appPaths->epub();
    folders.epub = co_await std::move(epubFolder);
    co_return folders;
}

// The owner is taken as the caller gives it and is not checked against the row's own user id. The
// row's localFilePath and remoteId are not carried over, so a material alone is not enough to call
// remove.
LearningMaterial MaterialRecords::fromRow(const UserMaterial& row, std::optional<Learner> owner)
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

UserMaterialsCompanion MaterialRecords::toInsertRecord(const LearningMaterial& material, qint64 userId)
{
    // localFilePath is not set here, although remove depends on it to find the book copy.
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

// Only the suffix is taken from `filePath`; the path itself is not kept in the material. The
// success status set here does not travel through toInsertRecord, which leaves status out.
LearningMaterial MaterialRecords::uploaded(const QString& filePath, const QString& name, const QString& description,
    const QString& type, const QString& scope, const QString& category, const std::optional<QString>& cover,
    const std::optional<QString>& author)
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
        .status = kMaterialRecordsSuccess };
}

// The arguments are taken by value so that the coroutine owns them across its suspensions. The
// material's row goes last: an exception from the folder lookups or the file removal leaves it in
// place, still naming the files.
QCoro::Task<> MaterialRecords::remove(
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
    // The worker gets its own copies of the four strings, and its task is awaited before any row
    // is deleted.
    QCoro::Task<> removing = runOnWorker([bookCopy, books, cover, covers] {
        MaterialFileStore::removeFileInside(bookCopy, books);
        MaterialFileStore::removeFileInside(cover, covers);
    });
    co_await std::move(removing);
    // The comparison is case-sensitive, so this branch relies on the suffix being stored in lower
    // case.
    if (row.fileSuffix == QLatin1String("epub")) {
        // A failure in here is logged and does not keep the material's row from being deleted
        // below. If clearing the folder throws, the deletion of the chapter rows is skipped with
        // it; a false result is ignored and the rows are still deleted.
        try {
            auto epubFolder = appPaths->epub();
            const QString epub = co_await std::move(epubFolder);
            QCoro::Task<bool> clearing
                = runOnWorker([epub, id] { return MaterialFileStore::removeChapterFolder(epub, id); });
            co_await std::move(clearing);
            auto deleting = database->deleteWhere<LocalEpubChaptersTable>(LocalEpubChaptersTable::materialId == id);
            co_await std::move(deleting);
        } catch (const std::exception& e) {
            qCWarning(lcMaterialRecords) << "book chapters not removed:" << e.what();
        }
    }
    auto deleting = database->deleteWhere<UserMaterialsTable>(UserMaterialsTable::id == id);
    co_await std::move(deleting);
}

} // namespace kestrine
