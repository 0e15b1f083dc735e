#pragma once

#include "core/persistence/tables/material_tables.h"
#include "core/session/account_guard.h"
#include "features/books/data/book_import.h"
#include "features/books/data/book_import_control.h"
#include "features/books/data/epub_chapters.h"
#include "features/books/domain/learning_material.h"
#include "features/books/domain/public_book_chapter.h"

#include <QDateTime>
#include <QMap>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class AppDatabase;
class Clock;
class Executor;
class ProviderContainer;

// A stored material row as the learner's store found it, the learner's own: what is read through it
// is not asked of its owner again. Only the store makes one.
class OwnMaterialRow final {
public:
    const UserMaterial& row() const { return _row; }

private:
    friend class MaterialLocalService;
    explicit OwnMaterialRow(UserMaterial row)
        : _row(std::move(row))
    {
    }
    UserMaterial _row;
};

// The learner's own materials on this machine: the `user_materials` rows, the book copies in the
// books folder, the cover copies in the covers folder and, for EPUB books, the chapter rows of
// `local_epub_chapters` with their chapter files: their create, read, update and delete. An EPUB
// book's import is its own owner (BookImport), which the store starts for the learner. It keeps only the container and
// reads the database from it at every call, so a database opened again after a restore is the one used.
//
// It works for one learner, the guard it is made with: what it makes names that learner's owner,
// it finds, reads, changes and deletes only that learner's materials (another learner's, and any
// once the learner no longer uses the application, are "资料不存在"). Each of its calls is work of
// this machine that the learner begins: one begun once the learner has gone is refused
// (AccountWriteRefused), and one begun before finishes as the learner's, whoever holds the session
// when it ends (its rows name the learner and are shown to nobody else). Each change that lands
// raises `localMaterialsChangesProvider`.
//
// File work runs on worker threads and database work on the database's thread: a large book never
// holds up the window, and its chapters report their progress to the caller as they are written.
class MaterialLocalService final {
public:
    // What the learner reads of a material that is not theirs (another learner's, or any once they no
    // longer use the application), exactly as of one that is missing.
    static QString missingMessage() { return QStringLiteral("资料不存在"); }

    // `limits` bound what an EPUB import may take (the standard caps unless a caller needs others).
    MaterialLocalService(ProviderContainer& container, AccountGuard learner, EpubLimits limits = {})
        : _container(&container)
        , _learner(std::move(learner))
        , _limits(limits)
    {
    }

    // The learner whose materials these are.
    const AccountGuard& learner() const { return _learner; }

    // A material made from a web address.
    QCoro::Task<LearningMaterial> createMaterial(QString name, QString description, QString type, QString scope,
        QString url, std::optional<QString> category = std::nullopt, std::optional<QString> author = std::nullopt);
    // A material made from a picked file: its copy, its cover, and for an "epub" type its metadata,
    // chapter rows and chapter files, imported whole or not at all by a BookImport of the learner
    // (`progress` gets chapters done of total; `skipped` what of the book could not be read). A
    // failed copy fails it before any row is written.
    QCoro::Task<LearningMaterial> uploadBook(QString filePath, QString name, QString description, QString type,
        QString scope, std::optional<QString> coverFilePath = std::nullopt,
        std::optional<QString> category = std::nullopt, std::optional<QString> author = std::nullopt,
        BookImportControl::Progress progress = {}, std::function<void(const EpubChapters&)> skipped = {});
    // A book's import for the learner, with this store's database, folders and limits.
    BookImport bookImport() const;
    // What repairs at a start what imports the program ended left, every learner's
    // (BookImport::repair).
    static BookImport repairOfImports(ProviderContainer& container, EpubLimits limits = {});

    // Copies a picked image into the covers folder and answers the copy's full path.
    QCoro::Task<QString> uploadCover(QString filePath);
    // An absent category, cover or author keeps the stored value. A row that is not the learner's
    // fails with a StateError.
    QCoro::Task<LearningMaterial> updateMaterial(qint64 id, QString name, QString description, QString type,
        QString scope, QString url, std::optional<QString> category = std::nullopt,
        std::optional<QString> coverUrl = std::nullopt, std::optional<QString> author = std::nullopt);
    // Removes the material's files (each only inside the folder it belongs in), its chapter rows and its
    // row. A material that is not the learner's fails with a StateError and is left as it is.
    QCoro::Task<> deleteMaterial(qint64 id);
    // {"title": the address's host, "description", "coverImage", "author": ""}; no request is made.
    static QMap<QString, QString> parseUrl(const QString& address);

    // The learner's material of that id; none for a missing row and for another learner's.
    QCoro::Task<std::optional<LearningMaterial>> getMaterial(qint64 id);
    // The same as its stored row (which also says whether it is a copy of a service material).
    QCoro::Task<std::optional<OwnMaterialRow>> getMaterialRow(qint64 id);
    // The chapters of the learner's book with their text (chapter files by ascending sort order; ""
    // for a missing file; text that is not UTF-8 fails), as one piece of work: whose the book is was
    // asked as its row was found, and once begun for the learner the reading goes to its end.
    QCoro::Task<std::vector<PublicBookChapter>> readChapters(OwnMaterialRow book) const;
    // The chapter rows of the learner's material by ascending sort order; another learner's
    // material fails with a StateError.
    QCoro::Task<std::vector<LocalEpubChapter>> getChapters(qint64 materialId);
    // The chapter file's text; "" when the file is missing. Text that is not UTF-8 fails, and so does
    // a material that is not the learner's (a StateError).
    QCoro::Task<QString> getChapterContent(qint64 materialId, qint64 sortOrder);

    // Local files named by a material or its chapters, for the screens that show them: the path when
    // it is a file inside the covers folder (or the material's own chapter pictures folder), else none.
    QCoro::Task<std::optional<QString>> readableCover(std::optional<QString> coverUrl) const;
    QCoro::Task<std::optional<QString>> readableChapterImage(qint64 materialId, QString path) const;
    // The learner's material's own copy of its picked file (`local_file_path`) when it is a file
    // inside the books folder, else none; a material that is not the learner's fails with a
    // StateError.
    QCoro::Task<std::optional<QString>> readableCopy(qint64 id) const;

    // The owner the learner's rows name: the guard's (`AccountGuard::materialsUserId`).
    qint64 userId() const { return _learner.materialsUserId(); }
    // The learner's rows, as the database returns them (none once the learner has gone).
    QCoro::Task<std::vector<LearningMaterial>> loadLocalMaterials() const;

private:
    std::shared_ptr<AppDatabase> db() const;
    std::shared_ptr<Clock> clock() const;
    std::shared_ptr<AppPaths> paths() const;
    // The learner's row of that id: none for another learner's, and once the learner has gone.
    QCoro::Task<std::optional<UserMaterial>> ownRow(qint64 id) const;
    // As ownRow; a row that is not the learner's fails with a StateError.
    QCoro::Task<UserMaterial> requireOwnRow(qint64 id) const;
    // The chapter rows of a material, by ascending sort order.
    QCoro::Task<std::vector<LocalEpubChapter>> chapterRows(qint64 materialId) const;

    QPointer<ProviderContainer> _container;
    AccountGuard _learner;
    EpubLimits _limits;
};

} // namespace kestrine
