#include "features/books/data/book_import.h"

#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "core/persistence/app_database.h"
#include "core/persistence/connection.h"
#include "core/persistence/database_errors.h"
#include "core/storage/app_paths.h"
#include "core/text/text_util.h"
#include "features/books/data/book_import_threads.h"
#include "features/books/data/local_chapter_file_service.h"
#include "features/books/data/local_epub_parser.h"
#include "features/books/data/material_file_store.h"
#include "features/books/data/material_files.h"
#include "features/books/data/material_records.h"

#include <QFileInfo>
#include <QLoggingCategory>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcBookImport, "kestrine.books.import", QtWarningMsg)

const QString kBookImportNotStored = QStringLiteral("书籍未能保存，已取消导入");

// The files a run has made under its record: the book's copy and the picked cover.
struct BookImportCopies {
    QString copy;
    std::optional<QString> cover;
};

QStringList bookImportRecorded(const BookImportCopies& copies)
{
    QStringList files { copies.copy };
    if (copies.cover) {
        files.append(*copies.cover);
    }
    return files;
}

// Names the copies and records each name before its file is made, then copies into them.
BookImportCopies bookImportCopy(const MaterialRecords::Folders& folders, qint64 id, const QString& source,
    const std::optional<QString>& coverSource, qint64 nowMs)
{
    BookImportCopies copies;
    copies.copy = MaterialFileStore::claimName(Stores::bookCopy, source, folders.books, nowMs,
        [&](const QString& name) { MaterialFileStore::writeImportRecord(folders.epub, id, { name }); });
    if (coverSource) {
        copies.cover = MaterialFileStore::claimName(
            Stores::coverCopy, *coverSource, folders.covers, nowMs, [&](const QString& name) {
                MaterialFileStore::writeImportRecord(folders.epub, id, { copies.copy, name });
            });
    }
    MaterialFileStore::copyOver(source, copies.copy);
    if (coverSource) {
        MaterialFileStore::copyOver(*coverSource, *copies.cover);
    }
    return copies;
}

// The picked file as one import knows it: its own path, links resolved, so that two picks of one
// file are one source.
QString bookImportSourceKey(const QString& filePath)
{
    const QFileInfo file(filePath);
    const QString canonical = file.canonicalFilePath();
    return canonical.isEmpty() ? file.absoluteFilePath() : canonical;
}

// A `user_materials` id no other row will take, for a book whose row is written later.
QCoro::Task<qint64> bookImportReserveId(std::shared_ptr<AppDatabase> database)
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

// The book's row and all its chapter rows in one transaction: a card shows only with all its
// chapters. An import told to stop while it waited for its turn stores nothing.
QCoro::Task<> bookImportStore(std::shared_ptr<Executor> database, UserMaterialsCompanion record,
    std::vector<LocalEpubChaptersCompanion> rows, const BookImports::Running& running)
{
    auto body
        = [record = std::move(record), rows = std::move(rows), &running](Executor& scope) mutable -> QCoro::Task<> {
        running.check();
        auto inserting = scope.insert(std::move(record));
        co_await std::move(inserting);
        auto chaptering = scope.insertAll(std::move(rows));
        co_await std::move(chaptering);
    };
    try {
        auto storing = database->transaction(std::move(body));
        co_await std::move(storing);
    } catch (const SqliteError& e) {
        qCWarning(lcBookImport).noquote() << "book rows not stored:" << e.toString();
        throw StateError(kBookImportNotStored);
    }
}

// Removes what a run that failed made (what its record names, and the book's folder); never fails
// (the failure is what the caller reports).
QCoro::Task<> bookImportDiscard(std::shared_ptr<AppPaths> appPaths, qint64 id)
{
    try {
        auto resolving = MaterialRecords::foldersOf(appPaths);
        const MaterialRecords::Folders folders = co_await std::move(resolving);
        QCoro::Task<> removing = runImportWork([folders, id] {
            MaterialFileStore::removeImport(
                folders.epub, folders.books, folders.covers, id, MaterialFileStore::importRecord(folders.epub, id));
        });
        co_await std::move(removing);
    } catch (const std::exception& e) {
        qCWarning(lcBookImport) << "book not imported, its files not all removed:" << e.what();
    }
}

// Removes the record of a stored material; for one without chapters, with the folder that held only
// the record.
QCoro::Task<> bookImportForgetRecord(std::shared_ptr<AppPaths> appPaths, qint64 id, bool withFolder)
{
    try {
        auto epubFolder = appPaths->epub();
        const QString epub = co_await std::move(epubFolder);
        QCoro::Task<> removing = runImportWork([epub, id, withFolder] {
            MaterialFileStore::removeImportRecord(epub, id);
            if (withFolder) {
                MaterialFileStore::removeChapterFolder(epub, id);
            }
        });
        co_await std::move(removing);
    } catch (const std::exception& e) {
        // The next start finds the book stored and only removes the record.
        qCWarning(lcBookImport) << "import record not removed:" << e.what();
    }
}

} // namespace

QCoro::Task<LearningMaterial> BookImport::run(
    Request request, BookImportControl::Progress progress, std::function<void(const EpubChapters&)> skipped)
{
    const Setting setting = _setting;
    const bool epub = request.type.toLower() == QLatin1String("epub");
    // Held until the import has ended: the program waits for it, within its limit, before it ends.
    // A file already being imported for the learner is refused here, before anything is made.
    std::unique_ptr<BookImports::Running> running
        = setting.imports->begin({ bookImportSourceKey(request.filePath), setting.owner });
    std::optional<qint64> id;
    std::exception_ptr failure;
    LearningMaterial material;
    try {
        running->check();
        // A file no screen opens is refused before anything of it is stored.
        QCoro::Task<std::optional<QString>> judging
            = runImportWork([source = request.filePath] { return material_files::whyNotImported(source); });
        if (const std::optional<QString> refused = co_await std::move(judging)) {
            throw ArgumentError(*refused);
        }
        // The material's id is taken now, its row written only at the end: the record, and a
        // book's chapter files and the pictures they point at, live in its own folder from the start.
        auto reserving = bookImportReserveId(setting.database);
        id = co_await std::move(reserving);
        running->setMaterialId(*id);
        auto resolving = MaterialRecords::foldersOf(setting.paths);
        const MaterialRecords::Folders folders = co_await std::move(resolving);
        QCoro::Task<BookImportCopies> copying
            = runImportWork([folders, id = *id, source = request.filePath, cover = request.coverFilePath,
                                nowMs = setting.nowMs] { return bookImportCopy(folders, id, source, cover, nowMs); });
        const BookImportCopies copies = co_await std::move(copying);
        running->check();

        EpubBook book;
        if (epub) {
            // The book's own cover joins the record before its file is made.
            LocalEpubParser::BeforeCover recordCover = [epub = folders.epub, id = *id, copies](const QString& path) {
                MaterialFileStore::writeImportRecord(epub, id, bookImportRecorded(copies) << path);
            };
            auto reading = LocalEpubParser::parseBook(setting.paths, copies.copy, *id,
                BookImportControl(std::move(progress), running->stop()), setting.limits, std::move(recordCover));
            book = co_await std::move(reading);
        }

        std::optional<QString> author = request.author;
        if (epub && (!author || author->isEmpty())) {
            author = book.meta.author;
        }
        std::optional<QString> cover = copies.cover;
        if (!request.coverFilePath && book.meta.coverPath) {
            cover = book.meta.coverPath;
        }
        // The dialog always passes a name; a book's own title stands in only for none.
        QString name = request.name;
        if (epub && text::trim(name).isEmpty()) {
            name = book.meta.title;
        }
        material = MaterialRecords::uploaded(request.filePath, name, request.description, request.type, request.scope,
            request.category.value_or(QString()), cover, author);
        material.id = *id;
        material.owner = setting.learner;
        UserMaterialsCompanion record = MaterialRecords::toInsertRecord(material, setting.owner);
        record.id = *id;
        record.localFilePath = std::optional<QString>(copies.copy);
        record.syncStatus = QStringLiteral("localOnly");
        auto storing = bookImportStore(setting.database, std::move(record), chapterRows(*id, book.chapters), *running);
        co_await std::move(storing);
        if (skipped && book.chapters.skippedAny()) {
            skipped(book.chapters);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        qCWarning(lcBookImport).noquote() << "book not imported:" << errorText(failure);
        if (id) {
            auto discarding = bookImportDiscard(setting.paths, *id);
            co_await std::move(discarding);
        }
        running.reset();
        std::rethrow_exception(failure);
    }
    auto forgetting = bookImportForgetRecord(setting.paths, *id, !epub);
    co_await std::move(forgetting);
    running.reset();
    co_return material;
}

QString BookImport::UnfinishedBooks::sentence() const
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

QCoro::Task<BookImport::UnfinishedByOwner> BookImport::repair(QDateTime runStarted)
{
    // Everything is read before the first wait: the run may end while this goes on.
    const Setting setting = _setting;
    const std::shared_ptr<AppDatabase> database = setting.database;
    const std::shared_ptr<AppPaths> appPaths = setting.paths;
    const std::shared_ptr<BookImports> imports = setting.imports;
    const EpubLimits limits = setting.limits;
    auto resolving = MaterialRecords::foldersOf(appPaths);
    const MaterialRecords::Folders folders = co_await std::move(resolving);
    const QString books = folders.books;
    const QString epub = folders.epub;

    // Imports the program ended midway: none of them left a row, unless it was stored and only its
    // record stayed.
    QCoro::Task<std::vector<std::pair<qint64, QStringList>>> listing
        = runImportWork([epub] { return MaterialFileStore::importRecords(epub); });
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
        QCoro::Task<> removing = runImportWork([folders, id, files, stored] {
            if (stored) {
                MaterialFileStore::removeImportRecord(folders.epub, id);
                return;
            }
            MaterialFileStore::removeImport(folders.epub, folders.books, folders.covers, id, files);
        });
        co_await std::move(removing);
    }

    // Cards an earlier version left without chapter rows: it stored the book first and its chapters
    // later, so an import it did not finish left chapter files and no rows. Their chapters are read
    // again from the book's copy, or the card goes. (A card without chapter files was never an
    // import under way, and is left as it is; nor is a card made since this run started.) Every
    // learner's are repaired, each learner's kept apart.
    UnfinishedByOwner repaired;
    auto selecting = database->selectRaw(
        QStringLiteral("SELECT id, user_id, name, local_file_path FROM user_materials WHERE lower(type) = 'epub' "
                       "AND source_type = 'upload_file' AND created_at < ? AND NOT EXISTS (SELECT 1 FROM "
                       "local_epub_chapters WHERE local_epub_chapters.material_id = user_materials.id) ORDER BY id"),
        { SqlValue(runStarted.toSecsSinceEpoch()) });
    const SqlResult broken = co_await std::move(selecting);
    for (int row = 0; row < broken.size(); ++row) {
        const qint64 id = broken[row].read<qint64>(QStringLiteral("id"));
        const qint64 owner = broken[row].read<qint64>(QStringLiteral("user_id"));
        const QString name = broken[row].read<QString>(QStringLiteral("name"));
        const QString copy
            = broken[row].read<std::optional<QString>>(QStringLiteral("local_file_path")).value_or(QString());
        QCoro::Task<bool> looking = runImportWork([epub, id] { return MaterialFileStore::hasChapterFiles(epub, id); });
        if (!(co_await std::move(looking))) {
            continue;
        }
        std::unique_ptr<BookImports::Running> running = imports->begin();
        bool completed = false;
        try {
            if (!copy.isEmpty() && AppPaths::isInsideFolder(copy, books)) {
                QCoro::Task<bool> clearing
                    = runImportWork([epub, id] { return MaterialFileStore::removeChapterFolder(epub, id); });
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
            qCWarning(lcBookImport) << "unfinished book not completed:" << e.what();
        }
        if (!completed && !running->stop()->isSet()) {
            auto finding = database->selectFirst<UserMaterialsTable>({ .where = UserMaterialsTable::id == id });
            if (const std::optional<UserMaterial> found = co_await std::move(finding)) {
                auto deleting = MaterialRecords::remove(database, appPaths, *found);
                co_await std::move(deleting);
            }
        }
        if (running->stop()->isSet()) {
            // The program ends: the card stays for the next start.
            break;
        }
        UnfinishedBooks& owners = repaired[owner];
        (completed ? owners.completed : owners.removed).append(name);
    }
    co_return repaired;
}

std::vector<LocalEpubChaptersCompanion> BookImport::chapterRows(qint64 materialId, const EpubChapters& chapters)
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

} // namespace kestrine
