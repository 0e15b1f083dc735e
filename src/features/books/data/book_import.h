#pragma once

#include "core/persistence/tables/material_tables.h"
#include "features/books/data/book_import_control.h"
#include "features/books/data/book_imports.h"
#include "features/books/data/epub_archive.h"
#include "features/books/data/epub_chapters.h"
#include "features/books/domain/learning_material.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class AppDatabase;
class AppPaths;
class Executor;

// The import of a file the learner picked (an EPUB book, a PDF, a text), from the
// file to its rows, and the repair at the next start of an import the program ended midway. The one
// owner of the run; in order:
//
// 0. the file weighed: one that no screen opens (not an EPUB, a PDF or a text; a PDF or a text past
//    its view's bound, a text that is no text: material_files) is refused before anything is made;
// 1. the id: a `user_materials` id taken for the material at the start (its row is written last);
// 2. the record: "<epub folder>/<id>/.importing" names the file's copy and the picked cover before
//    either is made (MaterialFileStore), so a kill at any moment leaves only what the record names;
// 3. the copies: the file and the picked cover, straight under their recorded names;
// 4. for the type "epub" only, the book, read from its copy, its archive opened and its package read
//    once (LocalEpubParser::parseBook): its metadata (the book's own cover recorded before it is
//    saved), then its chapter files and pictures, page after page (EpubChapterWriter);
// 5. the rows: the material's row and all its chapter rows in one transaction;
// 6. the record removed (with the folder that held it, for a material without chapters).
//
// The import is the learner's it began for to its end: its rows name that learner's owner, whoever
// holds the session when they are written, and only that learner's lists show it. While it runs, the
// same file is not imported again for the same learner (BookImports::begin).
//
// Any failure on the way (a safety cap, a page past the working memory, a file that cannot be
// written, the rows refused, the import stopped: BookImports, BookImportControl) fails the run with
// its sentence after everything the record names and the book's folder are removed (the discard);
// what a run the program ended left, the repair removes at the next start. The blocking work runs on
// the import's threads (bookImportThreads), which the program's end does not wait for.
//
// A BookImport is kept alive by its caller while a run or a repair is awaited.
class BookImport final {
public:
    // What the run needs, read from the container before its first wait.
    struct Setting {
        std::shared_ptr<AppDatabase> database;
        std::shared_ptr<AppPaths> paths;
        std::shared_ptr<BookImports> imports;
        EpubLimits limits;
        // The owner the rows name, and the learner the material is handed back for: the learner the
        // import began for.
        qint64 owner = 0;
        std::optional<Learner> learner;
        qint64 nowMs = 0;
    };
    // What the learner picked and typed.
    struct Request {
        QString filePath;
        QString name;
        QString description;
        QString type;
        QString scope;
        std::optional<QString> coverFilePath;
        std::optional<QString> category;
        std::optional<QString> author;
    };

    explicit BookImport(Setting setting)
        : _setting(std::move(setting))
    {
    }

    // The run. `progress` gets chapters done of total; `skipped` gets, once the chapters are stored,
    // what of the book could not be read (EpubChapters), when there is any. A book in which nothing
    // can be read is stored without chapters; metadata the book does not give leaves the given values.
    QCoro::Task<LearningMaterial> run(
        Request request, BookImportControl::Progress progress, std::function<void(const EpubChapters&)> skipped);

    // What the start made of one learner's books an import left unfinished: the cards of an earlier
    // version that have chapter files but no chapter rows (their import ended midway), by name,
    // whose chapters were read again from their copy, and those that had none to read and were
    // removed.
    struct UnfinishedBooks {
        QStringList completed;
        QStringList removed;
        bool isEmpty() const { return completed.isEmpty() && removed.isEmpty(); }
        // One sentence for the learner ("" when there was none).
        QString sentence() const;
        bool operator==(const UnfinishedBooks&) const = default;
    };
    // The same by owner (the `user_id` their rows name): each learner is told of their own only.
    using UnfinishedByOwner = std::map<qint64, UnfinishedBooks>;
    // Run once at start, for every learner of this machine: removes what an import the program ended
    // midway left (its record names it, and it never made a card), and completes or removes the
    // cards without chapter rows that earlier versions could leave, made before `runStarted`. Every
    // book is repaired whole or removed whole. Its setting's owner plays no part.
    QCoro::Task<UnfinishedByOwner> repair(QDateTime runStarted);

    static std::vector<LocalEpubChaptersCompanion> chapterRows(qint64 materialId, const EpubChapters& chapters);

private:
    Setting _setting;
};

} // namespace kestrine
