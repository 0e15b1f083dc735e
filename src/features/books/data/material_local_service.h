#pragma once

#include "core/persistence/tables/material_tables.h"
#include "core/session/account_guard.h"
#include "features/books/data/book_imports.h"
#include "features/books/data/local_epub_parser.h"
#include "features/books/domain/learning_material.h"

#include <QDateTime>
#include <QMap>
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

// The learner's own materials on this machine: the `user_materials` rows, the book copies in the
// books folder, the cover copies in the covers folder and, for EPUB books, the chapter rows of
// `local_epub_chapters` with their chapter files. The one writer of these (besides the copy of the
// service's materials). It keeps only the container and reads the database from it at every call,
// so a database opened again after a restore is the one used.
//
// It works for one learner, the guard it is made with: what it makes names that learner's owner,
// it finds, reads, changes and deletes only that learner's materials (another learner's, and any
// once the learner no longer uses the application, are "资料不存在"), and its writes go through
// the guard, refused once the learner has gone.
//
// File work runs on worker threads and database work on the database's thread: a large book never
// holds up the window, and its chapters report their progress to the caller as they are written.
class MaterialLocalService final {
public:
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
    // chapter rows and chapter files (`progress` gets chapters done of total). A failed copy fails it
    // before any row is written.
    //
    // An EPUB book is imported whole or not at all: its copies, chapter files and pictures are
    // written first (under an id taken for it at the start, with a record of the import in its
    // chapter folder), then the book's row and all its chapter rows in one transaction. Any failure
    // on the way (a safety cap of the import, a page past the working memory, a file that cannot be
    // written, the import stopped because the program ends: BookImports) fails the call with its
    // sentence and leaves no row and no file of the book. A book in which nothing can be read (not
    // an EPUB, no OPF, no page) is stored without chapters. Metadata the book does not give leaves
    // the given values. `skipped` gets, once the
    // chapters are stored, what of the book could not be read (the pages left out, an unreadable
    // table of contents: EpubChapters), when there is any.
    QCoro::Task<LearningMaterial> uploadBook(QString filePath, QString name, QString description, QString type,
        QString scope, std::optional<QString> coverFilePath = std::nullopt,
        std::optional<QString> category = std::nullopt, std::optional<QString> author = std::nullopt,
        LocalEpubParser::Progress progress = {}, std::function<void(const EpubChapters&)> skipped = {});
    // What the start made of books an import left unfinished: the cards of an earlier version that
    // have chapter files but no chapter rows (their import ended midway), by name, whose chapters
    // were read again from their copy, and those that had none to read and were removed.
    struct UnfinishedBooks {
        QStringList completed;
        QStringList removed;
        bool isEmpty() const { return completed.isEmpty() && removed.isEmpty(); }
        // One sentence for the learner ("" when there was none).
        QString sentence() const;
    };
    // Run once at start: removes what an import the program ended midway left (its record names
    // it: BookImports), and completes or removes the cards without chapter rows that earlier
    // versions could leave, made before `runStarted`. Every book is repaired whole or removed whole.
    QCoro::Task<UnfinishedBooks> repairUnfinishedBooks(QDateTime runStarted);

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
    QCoro::Task<std::optional<UserMaterial>> getMaterialRow(qint64 id);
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

    // The owner the learner's rows name: the guard's (`AccountGuard::materialsUserId`).
    qint64 userId() const { return _learner.materialsUserId(); }
    // The learner's rows, as the database returns them (none once the learner has gone).
    QCoro::Task<std::vector<LearningMaterial>> loadLocalMaterials() const;

    // The material of a row read for `owner`.
    static LearningMaterial fromRow(const UserMaterial& row, std::optional<Learner> owner);
    // The row of a material for `userId`: every field of the material but its id and status.
    static UserMaterialsCompanion toInsertRecord(const LearningMaterial& material, qint64 userId);

private:
    std::shared_ptr<AppDatabase> db() const;
    std::shared_ptr<Clock> clock() const;
    std::shared_ptr<AppPaths> paths() const;
    // The learner's row of that id: none for another learner's, and once the learner has gone.
    QCoro::Task<std::optional<UserMaterial>> ownRow(qint64 id) const;
    // As ownRow; a row that is not the learner's fails with a StateError.
    QCoro::Task<UserMaterial> requireOwnRow(qint64 id) const;
    // What an EPUB import made so far: the book's copy, the cover picked for it, the book's own
    // cover, and the id taken for it.
    struct EpubImportMade {
        QString copy;
        std::optional<QString> cover;
        std::optional<QString> bookCover;
        std::optional<qint64> id;
    };
    static LearningMaterial uploadedMaterial(const QString& filePath, const QString& name, const QString& description,
        const QString& type, const QString& scope, const QString& category, const std::optional<QString>& cover,
        const std::optional<QString>& author);
    QCoro::Task<LearningMaterial> importEpub(QString filePath, QString name, QString description, QString type,
        QString scope, std::optional<QString> coverFilePath, std::optional<QString> category,
        std::optional<QString> author, LocalEpubParser::Progress progress,
        std::function<void(const EpubChapters&)> skipped);
    static std::vector<LocalEpubChaptersCompanion> chapterRows(qint64 materialId, const EpubChapters& chapters);
    // A `user_materials` id no other row will take, for a book whose row is written later.
    static QCoro::Task<qint64> reserveMaterialId(std::shared_ptr<AppDatabase> database);
    // The book's row and its chapter rows in one transaction, unless the import was told to stop.
    static QCoro::Task<> storeBook(std::shared_ptr<Executor> database, UserMaterialsCompanion record,
        EpubChapters chapters, const BookImports::Running& running);
    // Removes the material of that row: its files, its chapter rows and its row.
    static QCoro::Task<> removeMaterial(
        std::shared_ptr<Executor> database, std::shared_ptr<AppPaths> appPaths, UserMaterial row);
    static QCoro::Task<> recordImport(std::shared_ptr<AppPaths> appPaths, EpubImportMade made);
    static QCoro::Task<> forgetImportRecord(std::shared_ptr<AppPaths> appPaths, qint64 materialId);
    // Removes what an import that failed made; never fails (the failure is what the caller reports).
    static QCoro::Task<> discardImport(std::shared_ptr<AppPaths> appPaths, EpubImportMade made);

    ProviderContainer* _container;
    AccountGuard _learner;
    EpubLimits _limits;
};

} // namespace kestrine
