// The copy of a book into the notes library.
#include "features/books/books_providers.h"

#include "core/errors/app_failure.h"
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "core/session/account_guard.h"
#include "features/books/data/book_reader_chapters.h"
#include "features/books/data/material_local_service.h"
#include "features/notes/notes_providers.h"

#include <QLoggingCategory>
#include <QSet>

namespace kestrine {

namespace {

Q_LOGGING_CATEGORY(lcBookNotes, "kestrine.books.notes", QtWarningMsg)

const QString kBookFolderName = QStringLiteral("书籍阅读");
const QString kBookFolderNotUnique = QStringLiteral("「书籍阅读」文件夹不止一个，无法导入");
const QString kBookCopiedByAnother = QStringLiteral("这本书已由本机的其他账号加入笔记库，无法再加入一份");
const QString kBookCopiedAlready = QStringLiteral("这本书已在笔记库中");
const QString kBookCopyDeleted = QStringLiteral("笔记库中还留有这本书已删除的副本，暂时无法再次加入");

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

// The article that holds the copy's key already, of any learner: the key is unique on the device.
QCoro::Task<std::optional<Article>> bookNotesHolder(Executor& db, QString syncId)
{
    auto finding = db.selectFirst<ArticlesTable>({ .where = ArticlesTable::syncId == syncId });
    co_return co_await std::move(finding);
}

// Passes when the article holding the key is the learner's own copy, live; else fails with the
// sentence that says why the book cannot be copied again.
void bookNotesOwnCopy(const Article& holder, const QString& userText)
{
    if (holder.userId != std::optional<QString>(userText)) {
        throw StateError(kBookCopiedByAnother);
    }
    if (holder.deletedAt) {
        throw StateError(kBookCopyDeleted);
    }
}

// The learner's read record of a service book, unless there is one.
QCoro::Task<> bookNotesRecord(Executor& tx, qint64 bookId, qint64 userId, qint64 folderId)
{
    auto finding = tx.selectFirst<UserBookReadRecordsTable>(
        { .where = UserBookReadRecordsTable::userId == userId && UserBookReadRecordsTable::bookId == bookId });
    if ((co_await std::move(finding)).has_value()) {
        co_return;
    }
    auto recording = tx.insert(
        UserBookReadRecordsCompanion::insert({ .userId = userId, .bookId = bookId }, { .folderId = folderId }));
    co_await std::move(recording);
}

QCoro::Task<> bookNotesWriteRows(Executor& tx, MaterialRef book, QString bookTitle, qint64 userId,
    std::shared_ptr<const std::vector<BookNoteFile>> notes)
{
    const QString userText = QString::number(userId);
    const QString syncId = BookCopies::syncIdOf(book);
    auto holding = bookNotesHolder(tx, syncId);
    if (const std::optional<Article> holder = co_await std::move(holding)) {
        // Taken since the copy began: another copy of the book stands, so this one stores nothing.
        bookNotesOwnCopy(*holder, userText);
        throw StateError(kBookCopiedAlready);
    }
    auto finding = bookNotesSystemFolder(tx, userText);
    const qint64 folderId = co_await std::move(finding);
    if (!book.isLocal()) {
        auto recording = bookNotesRecord(tx, book.id, userId, folderId);
        co_await std::move(recording);
    }
    auto booking = tx.insert(ArticlesCompanion::insert({ .sourceType = QStringLiteral("EPUB_BOOK") },
        { .userId = std::optional<QString>(userText),
            .title = std::optional<QString>(bookTitle),
            .status = QStringLiteral("DRAFT"),
            .folderId = std::optional<qint64>(folderId),
            .sortOrder = qint64(0),
            .syncId = std::optional<QString>(syncId) }));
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

QCoro::Task<> importBookToNotebook(MaterialRef book, QString bookTitle, std::vector<PublicBookChapter> chapters,
    ProviderContainer& container, AccountGuard account, BookImportProgress progress)
{
    // The learner the copy is for, to its end: its rows name them. A copy of what came from the
    // service is written only while they hold the session; a copy of a book of their own, read from
    // its chapter files here, begun while they hold it, goes to its end as theirs.
    const AccountGuard guard = std::move(account);
    const std::shared_ptr<AppDatabase> database = container.read(appDatabaseProvider);
    const std::shared_ptr<Clock> clock = container.read(clockProvider);
    const qint64 userId = guard.ownerId();
    const QString userText = BookCopies::ownerText(guard);
    if (book.isLocal() && *book.owner != guard.learner()) {
        throw StateError(MaterialLocalService::missingMessage());
    }
    guard.requireToWrite();
    bool ofThisMachine = false;
    if (book.isLocal()) {
        auto finding = database->selectFirst<UserMaterialsTable>(
            { .where = UserMaterialsTable::id == book.id && UserMaterialsTable::userId == guard.materialsUserId() });
        const std::optional<UserMaterial> row = co_await std::move(finding);
        ofThisMachine = row && BookReaderChapters::readsChapterFiles(*row);
    }
    const std::shared_ptr<Executor> db = ofThisMachine ? std::shared_ptr<Executor>(database) : guard.writesTo(database);
    // A copy that stands already is never doubled: the learner's own gains its read record, another's
    // is said in a sentence before anything is written.
    auto holding = bookNotesHolder(*db, BookCopies::syncIdOf(book));
    if (const std::optional<Article> holder = co_await std::move(holding)) {
        bookNotesOwnCopy(*holder, userText);
        if (!book.isLocal() && holder->folderId) {
            auto body = [book, userId, folderId = *holder->folderId](
                            Executor& tx) -> QCoro::Task<> { return bookNotesRecord(tx, book.id, userId, folderId); };
            co_await db->transaction(body);
        }
        container.notifier(notesRefreshCounter).bump();
        co_return;
    }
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
                auto saving = container.read(noteWriteGateProvider)
                                  ->writeFromOutside(id, [guard, ofThisMachine, store, id, content]() {
                                      if (!ofThisMachine) {
                                          guard.requireToWrite();
                                      }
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
        auto body = [book, bookTitle, userId, rows](Executor& tx) -> QCoro::Task<> {
            return bookNotesWriteRows(tx, book, bookTitle, userId, rows);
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
    // load again, and with them the learner's copies, so that no screen offers the copy again.
    container.notifier(notesRefreshCounter).bump();
}

} // namespace kestrine
