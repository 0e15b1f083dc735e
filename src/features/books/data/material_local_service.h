#pragma once

#include "core/persistence/tables/material_tables.h"
#include "features/books/data/local_epub_parser.h"
#include "features/books/domain/learning_material.h"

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
class ProviderContainer;

// The learner's own materials on this machine: the `user_materials` rows, the book copies in the
// books folder, the cover copies in the covers folder and, for EPUB books, the chapter rows of
// `local_epub_chapters` with their chapter files. The one writer of these (besides the copy of the
// service's materials). It keeps only the container and reads the database from it at every call,
// so a database opened again after a restore is the one used.
//
// File work runs on worker threads and database work on the database's thread: a large book never
// holds up the window, and its chapters report their progress to the caller as they are written.
class MaterialLocalService final {
public:
    // `limits` bound what an EPUB import may take (the standard caps unless a caller needs others).
    explicit MaterialLocalService(ProviderContainer& container, EpubLimits limits = {})
        : _container(&container)
        , _limits(limits)
    {
    }

    // A material made from a web address.
    QCoro::Task<LearningMaterial> createMaterial(QString name, QString description, QString type, QString scope,
        QString url, std::optional<QString> category = std::nullopt, std::optional<QString> author = std::nullopt);
    // A material made from a picked file: its copy, its cover, and for an "epub" type its metadata,
    // chapter rows and chapter files (`progress` gets chapters done of total). A failed copy fails it
    // before any row is written; other metadata and chapter failures never fail the call. A book
    // that passes a safety cap of the import (EpubLimits) is refused: the call fails with that
    // ArgumentError, and everything written for the book (files and rows) is removed again.
    // `skipped` gets, once the chapters are stored, what of the book could not be read (the pages
    // left out, an unreadable table of contents: EpubChapters), when there is any.
    QCoro::Task<LearningMaterial> uploadBook(QString filePath, QString name, QString description, QString type,
        QString scope, std::optional<QString> coverFilePath = std::nullopt,
        std::optional<QString> category = std::nullopt, std::optional<QString> author = std::nullopt,
        LocalEpubParser::Progress progress = {}, std::function<void(const EpubChapters&)> skipped = {});
    // Copies a picked image into the covers folder and answers the copy's full path.
    QCoro::Task<QString> uploadCover(QString filePath);
    // An absent category, cover or author keeps the stored value. A missing row fails with a StateError.
    QCoro::Task<LearningMaterial> updateMaterial(qint64 id, QString name, QString description, QString type,
        QString scope, QString url, std::optional<QString> category = std::nullopt,
        std::optional<QString> coverUrl = std::nullopt, std::optional<QString> author = std::nullopt);
    // Removes the material's files (each only inside the folder it belongs in), its chapter rows and its row.
    QCoro::Task<> deleteMaterial(qint64 id);
    // {"title": the address's host, "description", "coverImage", "author": ""}; no request is made.
    static QMap<QString, QString> parseUrl(const QString& address);

    QCoro::Task<std::optional<LearningMaterial>> getMaterial(qint64 id);
    // The chapter rows of the material by ascending sort order.
    QCoro::Task<std::vector<LocalEpubChapter>> getChapters(qint64 materialId);
    // The chapter file's text; "" when the file is missing. Text that is not UTF-8 fails.
    QCoro::Task<QString> getChapterContent(qint64 materialId, qint64 sortOrder);

    // Local files named by a material or its chapters, for the screens that show them: the path when
    // it is a file inside the covers folder (or the material's own chapter pictures folder), else none.
    QCoro::Task<std::optional<QString>> readableCover(std::optional<QString> coverUrl) const;
    QCoro::Task<std::optional<QString>> readableChapterImage(qint64 materialId, QString path) const;

    // The owner of the learner's rows, for the learner of the moment (asked when an operation
    // begins): the user's id, -1 for the local learner; 0 while the session has no value or no user.
    qint64 userId() const;
    // The rows of the session's owner, as the database returns them.
    QCoro::Task<std::vector<LearningMaterial>> loadLocalMaterials() const;

    static LearningMaterial fromRow(const UserMaterial& row);
    // The row of a material for `userId`: every field of the material but its id and status.
    static UserMaterialsCompanion toInsertRecord(const LearningMaterial& material, qint64 userId);

private:
    std::shared_ptr<AppDatabase> db() const;
    std::shared_ptr<Clock> clock() const;
    std::shared_ptr<AppPaths> paths() const;
    // Chapter failures are swallowed (the material keeps no chapter rows), but for a safety cap.
    static QCoro::Task<EpubChapters> importChapters(std::shared_ptr<AppDatabase> db, std::shared_ptr<AppPaths> paths,
        QString copyPath, qint64 materialId, LocalEpubParser::Progress progress, EpubLimits limits);
    // Removes what an import refused by a cap wrote: the material (when its row was written, with its
    // files and chapters), else the copies it made; and the book's own cover when the material does
    // not use it. Never fails: the refusal is what the caller reports.
    QCoro::Task<> discardRefusedBook(std::optional<qint64> materialId, QString copyPath, std::optional<QString> cover,
        std::optional<QString> bookCover);

    ProviderContainer* _container;
    EpubLimits _limits;
};

} // namespace kestrine
