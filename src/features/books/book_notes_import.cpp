// The copy of a book into the notes library.
#include "features/books/books_providers.h"

#include "core/async/async_providers.h"
#include "core/errors/app_failure.h"
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/session/account_guard.h"
#include "features/notes/notes_providers.h"

#include <QLoggingCategory>
#include <QSet>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcBookNotes, "kestrine.books.notes", QtWarningMsg)

const QString kBookFolderName = QStringLiteral("书籍阅读");
const QString kBookFolderNotUnique = QStringLiteral("「书籍阅读」文件夹不止一个，无法导入");

// One chapter note written for the import: its article's file name and the chapter it holds.
struct BookNoteFile {
    QString fileName;
    QString title;
    qint64 sortOrder = 0;
};

// The "书籍阅读" system folder, whatever its learner or deletion mark; made when there is none.
QCoro::Task<qint64> bookNotesSystemFolder(Executor& tx, QString userText)
{
    Query query { .where = FoldersTable::name == kBookFolderName && FoldersTable::isSystem == true, .limit = 2 };
    auto selecting = tx.select<FoldersTable>(std::move(query));
    const std::vector<Folder> folders = co_await std::move(selecting);
    if (folders.size() > 1) {
        throw StateError(kBookFolderNotUnique);
    }
    if (!folders.empty()) {
        co_return folders.front().id;
    }
    auto inserting = tx.insert(FoldersCompanion::insert({ .name = kBookFolderName },
        { .sortOrder = std::optional<qint64>(-1),
            .userId = std::optional<QString>(userText),
            .isSystem = true,
            .isLocalOnly = true }));
    co_return co_await std::move(inserting);
}

QCoro::Task<> bookNotesWriteRows(Executor& tx, qint64 materialId, QString bookTitle, qint64 userId,
    std::shared_ptr<const std::vector<BookNoteFile>> notes)
{
    const QString userText = QString::number(userId);
    auto finding = bookNotesSystemFolder(tx, userText);
    const qint64 folderId = co_await std::move(finding);
    auto recording = tx.insert(
        UserBookReadRecordsCompanion::insert({ .userId = userId, .bookId = materialId }, { .folderId = folderId }));
    co_await std::move(recording);
    auto booking = tx.insert(ArticlesCompanion::insert({ .sourceType = QStringLiteral("EPUB_BOOK") },
        { .userId = std::optional<QString>(userText),
            .title = std::optional<QString>(bookTitle),
            .status = QStringLiteral("DRAFT"),
            .folderId = std::optional<qint64>(folderId),
            .sortOrder = qint64(0),
            .syncId = std::optional<QString>(QStringLiteral("book_") + QString::number(materialId)) }));
    const qint64 bookArticleId = co_await std::move(booking);
    std::vector<ArticlesCompanion> chapters;
    chapters.reserve(notes->size());
    for (const BookNoteFile& note : *notes) {
        chapters.push_back(ArticlesCompanion::insert({ .sourceType = QStringLiteral("EPUB_CHAPTER") },
            { .userId = std::optional<QString>(userText),
                .title = std::optional<QString>(note.title),
                .fileName = std::optional<QString>(note.fileName),
                .status = QStringLiteral("DRAFT"),
                .folderId = std::optional<qint64>(folderId),
                .sourceBookId = std::optional<qint64>(bookArticleId),
                .sortOrder = note.sortOrder }));
    }
    auto inserting = tx.insertAll(std::move(chapters));
    co_await std::move(inserting);
}

// "<user>_<ms>_<sort order>": the note id of a chapter. A name this import already used, or one a
// note file already has, moves on to the next millisecond, so no chapter ever replaces another note.
QCoro::Task<QString> bookNotesFreeId(
    LocalNoteFileStore store, QSet<QString> taken, QString userText, qint64 nowMs, qint64 sortOrder)
{
    for (qint64 ms = nowMs;; ++ms) {
        const QString id = QStringLiteral("%1_%2_%3").arg(userText).arg(ms).arg(sortOrder);
        if (taken.contains(id)) {
            continue;
        }
        auto checking = store.exists(id);
        if (!co_await std::move(checking)) {
            co_return id;
        }
    }
}

QCoro::Task<> bookNotesRemoveFiles(LocalNoteFileStore store, std::vector<QString> ids)
{
    for (const QString& id : ids) {
        try {
            auto removing = store.remove(id);
            co_await std::move(removing);
        } catch (const std::exception& e) {
            qCWarning(lcBookNotes) << "chapter note not removed:" << e.what();
        }
    }
}

} // namespace

QCoro::Task<> importBookToNotebook(qint64 materialId, QString bookTitle, std::vector<PublicBookChapter> chapters,
    ProviderContainer& container, BookImportProgress progress, std::optional<AccountGuard> account)
{
    // The learner the copy is for, to its end: its rows name them, and nothing more is written once
    // another learner holds the session.
    const AccountGuard guard = account ? *account : AccountGuard::ofLearner(container);
    const std::shared_ptr<Executor> db = guard.writesTo(container.read(appDatabaseProvider));
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    const qint64 userId = guard.ownerId();
    const QString userText = QString::number(userId);
    auto opening = container.future(localNoteFileStoreInitProvider);
    const LocalNoteFileStore store = co_await std::move(opening);

    auto notes = std::make_shared<std::vector<BookNoteFile>>();
    std::vector<QString> written;
    QSet<QString> taken;
    std::exception_ptr failure;
    try {
        const int total = int(chapters.size());
        int done = 0;
        for (const PublicBookChapter& chapter : chapters) {
            // A chapter of blanks is kept as a note of blanks; only an empty one is left out.
            if (!chapter.content.isEmpty()) {
                auto naming = bookNotesFreeId(store, taken, userText, clock->nowMs(), chapter.sortOrder);
                const QString id = co_await std::move(naming);
                taken.insert(id);
                const QString content = chapter.content;
                auto saving
                    = container.read(noteWriteGateProvider)->writeFromOutside(id, [guard, store, id, content]() {
                          guard.requireToWrite();
                          return store.save(id, content);
                      });
                co_await std::move(saving);
                written.push_back(id);
                notes->push_back({ id + QStringLiteral(".md"), chapter.title, chapter.sortOrder });
            }
            if (progress) {
                progress(++done, total);
            }
        }
        std::shared_ptr<const std::vector<BookNoteFile>> rows = notes;
        auto body = [materialId, bookTitle, userId, rows](Executor& tx) -> QCoro::Task<> {
            return bookNotesWriteRows(tx, materialId, bookTitle, userId, rows);
        };
        co_await db->transaction(body);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        auto removing = bookNotesRemoveFiles(store, std::move(written));
        co_await std::move(removing);
        std::rethrow_exception(failure);
    }
    // Every screen that copies a book promises it in the notes library at once: the notes lists
    // load again, and the added books are read anew so that no screen offers the copy again.
    container.invalidate(addedBookIdsProvider);
    container.notifier(notesRefreshCounter).bump();
}

} // namespace kestrine
