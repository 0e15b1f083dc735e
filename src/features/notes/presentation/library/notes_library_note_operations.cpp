// The note operations of the library (move, delete, delete a book, quick add, the phone reader's
// delete and retitle) and the lock dialogs; the folder operations are in notes_library_operations.cpp.
#include "core/errors/error_text.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "core/session/account_guard.h"
#include "core/storage/restore_pause.h"
#include "core/text/text_util.h"
#include "features/notes/data/notes_library_store.h"
#include "features/notes/domain/note_hooks.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/column/notes_title_commit.h"
#include "features/notes/presentation/editor/note_editor_saving.h"
#include "features/notes/presentation/editor/note_password_dialog.h"
#include "features/notes/presentation/library/note_lock_work.h"
#include "features/notes/presentation/library/notes_library_dialogs.h"
#include "features/notes/presentation/library/notes_library_operations.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/notes_editor_view.h"
#include "shared/widgets/overlay_host.h"

#include <QLoggingCategory>
#include <QPointer>

namespace kestrine {

namespace {

// The default level is warning: the debug messages below stay silent unless logging rules turn
// them on.
Q_LOGGING_CATEGORY(lcLibraryOperations, "kestrine.notes.library", QtWarningMsg)

const QString kNoteMoved = QStringLiteral("移动成功");
const QString kNoteMoveFailed = QStringLiteral("移动失败：");
const QString kNoteDeleteTitle = QStringLiteral("确认删除");
const QString kNoteDeleteQuestion = QStringLiteral("确定要删除该文档吗？此操作无法撤销。");
// Shared by the questions for a note, for a book and in the phone reader.
const QString kNoteDeleteConfirm = QStringLiteral("删除");
const QString kNoteDeleted = QStringLiteral("已删除");
// Goes before the error text, for notes and books alike.
const QString kNoteDeleteFailed = QStringLiteral("删除失败：");
const QString kBookDeleteTitle = QStringLiteral("确认删除书籍");
const QString kBookDeleted = QStringLiteral("书籍已删除");
const QString kMobileDeleteTitle = QStringLiteral("删除笔记");
const QString kMobileDeleteQuestion = QStringLiteral("确定要删除这篇笔记吗？");
const QString kMobileRetitleTitle = QStringLiteral("修改笔记标题");
const QString kMobileRetitleLabel = QStringLiteral("新标题");
const QString kMobileRetitleConfirm = QStringLiteral("确定");
const QString kLockTitle = QStringLiteral("设置加密密码");
const QString kLockConfirm = QStringLiteral("加密");
const QString kLocked = QStringLiteral("已加密");
const QString kUnlockTitle = QStringLiteral("解除锁定");
const QString kUnlocked = QStringLiteral("已解除锁定");

} // namespace

// Removes the note's text file and nothing else: attachments and database rows are the caller's
// work. It does not enter the restore pause itself but works under the caller's pass, which is
// held by reference. The caller must therefore wait for this task before it releases the pass. A
// failure is thrown on, and each caller decides whether it matters.
QCoro::Task<> NotesLibraryOperations::deleteNoteFile(QString noteId, const RestorePause::Pass& pass) const
{
    // Holds the operations object alive until the coroutine ends, even if its owner lets go during
    // a wait.
    const auto self = shared_from_this();
    ProviderContainer* scope = container();
    auto loading = scope->future(localNoteFileStoreInitProvider);
    const LocalNoteFileStore store = co_await std::move(loading);
    // Through the gate: an editor that shows the note closes it unsaved, and no save prepared before
    // writes the file back.
    auto removing = scope->read(noteWriteGateProvider)
                        ->removeFromOutside(
                            noteId, [store, noteId]() { return store.remove(noteId); }, pass);
    co_await std::move(removing);
}

// Clears what a deleted note leaves on disk: its file, then its attachments, then the capture
// files of a shoot note. A failure is logged and not thrown, so the caller cannot tell and need
// not care; the steps after the failing one are skipped. The row comes by value because its id and
// source type are still needed after the waits.
QCoro::Task<> NotesLibraryOperations::discardNoteFiles(Article row, const RestorePause::Pass& pass) const
{
    const auto self = shared_from_this();
    const QPointer<ProviderContainer> scope = container();
    const QString noteId = NotesLibraryStore::noteIdOf(row);
    try {
        auto removing = deleteNoteFile(noteId, pass);
        co_await std::move(removing);
        auto loading = scope->future(localNoteFileStoreInitProvider);
        const LocalNoteFileStore store = co_await std::move(loading);
        auto clearing = store.deleteAttachmentDir(noteId);
        co_await std::move(clearing);
        if (scope && row.sourceType == kShootNoteSourceType) {
            auto purging = noteHooks().purgeShootNote(*scope, noteId);
            co_await std::move(purging);
        }
    } catch (...) {
        qCDebug(lcLibraryOperations) << "files of a deleted note left:" << errorText(std::current_exception());
    }
}

// Moves the note's row under the restore pass, then queues the change for sync without it. The row
// decides the account: with no row, or with a row whose change is not the learner's to queue, the
// sync steps are skipped. The page and the container are checked separately, since a closed page
// only silences the messages while a missing container ends the work. A target of nullopt is
// passed on as no folder.
QCoro::Task<> NotesLibraryOperations::onMoveDoc(QString noteId, std::optional<qint64> targetFolderId)
{
    const auto self = shared_from_this();
    const QPointer<QWidget> alive = _host;
    // The container goes with the window (or a test's fixture) while the move is queued: it is
    // asked again after each wait.
    const QPointer<ProviderContainer> scope = container();
    // A move is a change of the note made by the learner who moved it, whoever holds the session
    // by the time it is queued.
    const AccountGuard learner = this->learner();
    try {
        const NotesLibraryStore store(scope->read(appDatabaseProvider));
        auto entering = scope->read(restorePauseProvider)->enter();
        RestorePause::Pass pass = co_await std::move(entering);
        auto finding = store.findNoteRow(noteId);
        const std::optional<Article> row = co_await std::move(finding);
        // Both waits above give the container time to go, and the move needs it for the current
        // time.
        if (!scope) {
            co_return;
        }
        if (row) {
            auto moving = store.moveArticle(row->id, targetFolderId, now(*scope));
            co_await std::move(moving);
        }
        // It goes to the note's account.
        const std::optional<AccountGuard> account = row ? learner.ofChange(row->userId) : std::nullopt;
        if (account) {
            // The identity is settled before the change is queued further down, and still under
            // the pass because it writes to the database.
            auto identifying = store.ensureArticleSyncIdentity(row->id);
            co_await std::move(identifying);
        }
        // The database work is done. Released here, the pass is not held through the sync steps
        // that follow.
        pass.release();
        if (!scope) {
            co_return;
        }
        if (account) {
            // The folders above the note come first, so they are dealt with before the change that
            // places the note in them is queued.
            auto binding = noteHooks().ensureAncestorFoldersBound(*scope, targetFolderId, *account);
            co_await std::move(binding);
            if (!scope) {
                co_return;
            }
            auto queueing = noteHooks().enqueueArticleChange(*scope, row->id, QStringLiteral("update"), *account);
            co_await std::move(queueing);
            if (!scope) {
                co_return;
            }
            // Runs now only for the account that holds the session; else at its next run.
            if (account->holds()) {
                noteHooks().flushPendingSyncs(*scope);
            }
        }
        // Needs the container and not the page, so it comes before the check of the page: other
        // views see the move even if this one was closed.
        bumpRefresh(*scope);
        if (!alive) {
            co_return;
        }
        // The moved note is the open one: a new generation tells its panel that something changed.
        // Any other open note is left alone.
        if (_state._selectedDocId == noteId) {
            _state.update([this] { ++_state._panelGeneration; });
        }
        _state.showMessage(kNoteMoved);
    } catch (...) {
        if (alive) {
            _state.showMessage(kNoteMoveFailed + errorText(std::current_exception()));
        }
    }
}

// Deletes in a fixed order: the question, the service if the note is deleted there at once, the
// local file, the rows, the capture files, the open panel. What goes wrong early stops the delete
// with a message; what goes wrong after the file is gone is logged, and the delete goes on.
QCoro::Task<> NotesLibraryOperations::onDeleteDoc(QString noteId)
{
    const auto self = shared_from_this();
    OverlayHost* host = overlays();
    // Without an overlay the question cannot be asked, and nothing is deleted unasked.
    if (!host) {
        co_return;
    }
    const QPointer<QWidget> alive = _host;
    auto asking = askNotesConfirm(*host, kNoteDeleteTitle, kNoteDeleteQuestion, kNoteDeleteConfirm);
    const bool confirmed = co_await std::move(asking);
    if (!alive || !confirmed) {
        co_return;
    }
    ProviderContainer* scope = container();
    // Deleted at the service at once only for the account it belongs to, with that account's token
    // (the learner who confirmed); a note of an account that is not signed in waits for it, below.
    const std::optional<AccountGuard> guard = learner().forService();
    try {
        const NotesLibraryStore store(scope->read(appDatabaseProvider));
        // Read before anything is removed: the row tells the owner, the key at the service and the
        // source type, and it may be gone by the time the last of them is needed.
        auto looking = store.firstRowOfNote(noteId);
        const std::optional<Article> row = co_await std::move(looking);
        const bool shoot = row && row->sourceType == kShootNoteSourceType;
        const std::optional<qint64> signedIn = guard ? std::optional<qint64>(guard->ownerId()) : std::nullopt;
        const bool remote = row && deletesAtService(*row, guard);
        // The service goes first. If it refuses, the exception leaves for the outer catch, and the
        // local file and rows are still there for another try.
        if (remote) {
            const std::shared_ptr<LibraryRemoteService> service = libraryServiceFor(*guard);
            auto deleting = service->deleteDoc(NotesLibraryStore::serviceKeyOf(*row));
            co_await std::move(deleting);
            bumpRefresh(*scope);
        }
        // Entered after the call to the service, so a slow network does not hold the pass.
        auto entering = scope->read(restorePauseProvider)->enter();
        RestorePause::Pass pass = co_await std::move(entering);
        try {
            auto removing = deleteNoteFile(noteId, pass);
            co_await std::move(removing);
        } catch (...) {
            // For a local note the failure ends the delete with the rows untouched. A note already
            // deleted at the service has no way back, so its rows are removed even if the file
            // stays.
            if (!remote) {
                throw;
            }
        }
        if (!remote) {
            reloadNotes(*scope);
        }
        // Its account not signed in (a session that ended, or another account's): the note is still
        // at that account's service, so its delete waits for that account, and its rows wait,
        // marked deleted, with it.
        bool queued = false;
        if (!remote) {
            try {
                auto queueing = noteHooks().queueSignedOutNoteDelete(*scope, noteId, signedIn);
                queued = co_await std::move(queueing);
            } catch (...) {
                qCDebug(lcLibraryOperations) << "delete of a note not queued:" << errorText(std::current_exception());
            }
        }
        try {
            // Rows of a queued delete have to stay until it has run; the others go now.
            if (!queued) {
                auto deletingRows = store.deleteRowsOfNote(noteId);
                co_await std::move(deletingRows);
            }
        } catch (...) {
            qCDebug(lcLibraryOperations) << "rows of a deleted note left";
        }
        // Uses the flag taken at the start, since the rows may be deleted by now. A failure here
        // leaves files behind but does not turn the delete into an error.
        if (shoot) {
            try {
                auto purging = noteHooks().purgeShootNote(*scope, noteId);
                co_await std::move(purging);
            } catch (...) {
                qCDebug(lcLibraryOperations) << "capture files of a deleted note left";
            }
        }
        pass.release();
        if (!remote) {
            bumpRefresh(*scope);
        }
        // Compared now and not before the waits: the learner may have opened another note in the
        // meantime, and that one must stay open.
        if (alive && _state._selectedDocId == noteId) {
            _state.closeOpenNote();
        }
        bumpRefresh(*scope);
        if (alive) {
            _state.showMessage(kNoteDeleted);
        }
    } catch (...) {
        if (alive) {
            _state.showMessage(kNoteDeleteFailed + errorText(std::current_exception()));
        }
    }
}

// Deletes a book with its chapters after a question that names their number. The files of the
// chapters go first, then their rows together, then the book's row, all under one pass. The
// chapters go before the book, so a failure halfway leaves a book with missing chapters and not
// chapters without a book.
QCoro::Task<> NotesLibraryOperations::onDeleteBook(qint64 bookArticleId, QString title)
{
    const auto self = shared_from_this();
    OverlayHost* host = overlays();
    if (!host) {
        co_return;
    }
    const QPointer<QWidget> alive = _host;
    ProviderContainer* scope = container();
    const NotesLibraryStore store(scope->read(appDatabaseProvider));
    auto counting = store.countBookChapters(bookArticleId);
    const int count = co_await std::move(counting);
    // The page can close during the count, and the overlay used for the question belongs to it.
    if (!alive) {
        co_return;
    }
    auto asking = askNotesConfirm(*host, kBookDeleteTitle,
        QStringLiteral("确定要删除「%1」及其 %2 个章节吗？此操作无法撤销。").arg(title).arg(count), kNoteDeleteConfirm);
    const bool confirmed = co_await std::move(asking);
    if (!alive || !confirmed) {
        co_return;
    }
    try {
        auto entering = scope->read(restorePauseProvider)->enter();
        RestorePause::Pass pass = co_await std::move(entering);
        // Listed again under the pass instead of relying on the count: chapters may have been
        // added or removed while the question was open.
        auto listing = store.bookChapters(bookArticleId);
        const std::vector<Article> chapters = co_await std::move(listing);
        std::vector<qint64> rowIds;
        for (const Article& chapter : chapters) {
            rowIds.push_back(chapter.id);
            // Each file has its own try: one that cannot be removed does not stop the others, and
            // its row is deleted with the rest, as the id is already in the list.
            try {
                auto removing = deleteNoteFile(NotesLibraryStore::noteIdOf(chapter), pass);
                co_await std::move(removing);
            } catch (...) {
                qCDebug(lcLibraryOperations) << "chapter file left";
            }
        }
        auto deletingChapters = store.deleteArticleRows(rowIds);
        co_await std::move(deletingChapters);
        auto reading = store.article(bookArticleId);
        const std::optional<Article> book = co_await std::move(reading);
        // Empty if the row vanished in the meantime; there is then nothing more to delete, and the
        // outcome is the same.
        if (book) {
            auto deletingBook = store.deleteBookRow(*book);
            co_await std::move(deletingBook);
        }
        pass.release();
        if (alive) {
            // Drops the id from the expanded books, which would otherwise keep one that no longer
            // exists.
            _state.update([this, bookArticleId] { _state._expandedBookIds.remove(bookArticleId); });
            if (book && _state._selectedDocId == NotesLibraryStore::noteIdOf(*book)) {
                _state.closeOpenNote();
            }
        }
        bumpRefresh(*scope);
        if (alive) {
            _state.showMessage(kBookDeleted);
        }
    } catch (...) {
        if (alive) {
            _state.showMessage(kNoteDeleteFailed + errorText(std::current_exception()));
        }
    }
}

// Creates an empty note without asking and opens it at once. The steps are the file, the row and
// then the page state, and a failure of the first or second is logged without stopping the next.
// The note's id is made here, so the file, the row and the selection agree on it without waiting
// for the database.
QCoro::Task<> NotesLibraryOperations::quickAdd(std::optional<qint64> folderId)
{
    const auto self = shared_from_this();
    const QPointer<QWidget> alive = _host;
    ProviderContainer* scope = container();
    // One moment serves as both the title and the creation time of the row, so the two cannot
    // differ by a minute.
    const QDateTime created = now(*scope).toLocalTime();
    const QString noteId = text::uuidV4();
    const QString title = created.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    // The note's row names the learner who made it, whoever holds the session once it is written.
    const std::optional<QString> userId = learner().userIdColumn();
    auto entering = scope->read(restorePauseProvider)->enter();
    RestorePause::Pass pass = co_await std::move(entering);
    try {
        auto loading = scope->future(localNoteFileStoreInitProvider);
        const LocalNoteFileStore files = co_await std::move(loading);
        // An empty text is saved through the gate, so the note has a file before the editor opens
        // it.
        auto saving = scope->read(noteWriteGateProvider)
                          ->writeFromOutside(
                              noteId, [files, noteId]() { return files.save(noteId, QString()); }, pass);
        co_await std::move(saving);
    } catch (...) {
        qCWarning(lcLibraryOperations).noquote()
            << QStringLiteral("_quickAdd save file error: ") + errorText(std::current_exception());
    }
    // Stays empty if the insert fails; the note is then opened by its id alone.
    std::optional<qint64> articleId;
    try {
        const NotesLibraryStore store(scope->read(appDatabaseProvider));
        auto inserting = store.insertQuickNote(noteId, title, folderId, userId, created);
        articleId = co_await std::move(inserting);
    } catch (...) {
        qCWarning(lcLibraryOperations).noquote()
            << QStringLiteral("_quickAdd insert error: ") + errorText(std::current_exception());
    }
    pass.release();
    if (alive) {
        // The fields change inside a single update, so no listener sees the new id with the old
        // title.
        _state.update([this, noteId, title, articleId] {
            _state._selectedDocId = noteId;
            _state._selectedDocTitle = title;
            _state._selectedArticleId = articleId;
            _state._titleText = title;
            ++_state._panelGeneration;
            _state._mobileView = NotesLibraryPageState::MobileView::Reader;
            // What the learner types next goes into the new note.
            _state._noteToFocus = noteId;
        });
    }
    // Outside the check of the page: the note exists even if the page was closed, and other views
    // should list it.
    bumpRefresh(*scope);
    reloadNotes(*scope);
}

QCoro::Task<> NotesLibraryOperations::onDeleteMobileDoc()
{
    const auto self = shared_from_this();
    OverlayHost* host = overlays();
    if (!host || !_state._selectedDocId) {
        co_return;
    }
    const QPointer<QWidget> alive = _host;
    // A copy taken before the wait: the selection may change while the question is open, and the
    // delete must hit the note it was asked about.
    const QString noteId = *_state._selectedDocId;
    auto asking = askNotesConfirm(*host, kMobileDeleteTitle, kMobileDeleteQuestion, kNoteDeleteConfirm);
    const bool confirmed = co_await std::move(asking);
    if (!alive || !confirmed) {
        co_return;
    }
    auto deleting = onDeleteDoc(noteId);
    co_await std::move(deleting);
    // The view changes after onDeleteDoc has ended, because the reader's note is needed until
    // then; the page is checked again as that took several waits.
    if (alive) {
        _state.update([this] { _state._mobileView = NotesLibraryPageState::MobileView::Notes; });
    }
}

// Asks for a new title, prefilled with the current one, and commits it like an edit of the title
// field. Cancelling gives no entry and changes nothing. The typed text is trimmed here because the
// dialog returns it as it is.
QCoro::Task<> NotesLibraryOperations::showRenameMobileDocDialog()
{
    const auto self = shared_from_this();
    OverlayHost* host = overlays();
    if (!host) {
        co_return;
    }
    const QPointer<QWidget> alive = _host;
    auto asking = askNotesFields(*host, kMobileRetitleTitle,
        { { .label = kMobileRetitleLabel, .text = _state._selectedDocTitle.value_or(QString()) } },
        kMobileRetitleConfirm, true);
    const std::optional<QStringList> entry = co_await std::move(asking);
    if (!alive || !entry) {
        co_return;
    }
    // The same commit as the title field's: the row, a "# " first line, the refresh counter.
    _state.update([this, title = entry->value(0).trimmed()] { _state._titleText = title; });
    // Gets nothing but the page state, so the new title must be in _titleText before this call.
    submitNotesTitleEdit(&_state);
}

// Sets up the dialog and leaves the flow to runLockDialog, with the work and the closing message
// as arguments. The password is asked for twice here, as a typing slip would lock the learner out.
QCoro::Task<> NotesLibraryOperations::showEncryptDialog(QString noteId, QString title)
{
    auto running = runLockDialog(std::move(noteId),
        { .title = kLockTitle,
            .message = QStringLiteral("为 \"%1\" 设置加密密码：").arg(title),
            .confirmLabel = kLockConfirm,
            .requireConfirm = true },
        &lockNoteWithPassword, kLocked);
    co_await std::move(running);
}

// Differs from the lock in its texts, its work and in asking once: a wrong password shows itself
// when the unlock fails.
QCoro::Task<> NotesLibraryOperations::showDecryptDialog(QString noteId, QString title)
{
    auto running = runLockDialog(std::move(noteId),
        { .title = kUnlockTitle,
            .message = QStringLiteral("请输入 \"%1\" 的加密密码：").arg(title),
            .confirmLabel = kUnlockTitle,
            .requireConfirm = false },
        &unlockNoteWithPassword, kUnlocked);
    co_await std::move(running);
}

// The common flow of both lock dialogs. The work runs from inside the dialog through onSubmit, so
// this coroutine waits once and learns whether it was done. The callback holds the operations
// object strongly and the container weakly, so an open dialog does not prolong the container's
// life.
QCoro::Task<> NotesLibraryOperations::runLockDialog(
    QString noteId, NotePasswordRequest request, NoteLockWork work, QString doneMessage)
{
    const auto self = shared_from_this();
    OverlayHost* host = overlays();
    if (!host) {
        co_return;
    }
    const QPointer<QWidget> alive = _host;
    // For the learner the page was told of when the password is given.
    request.onSubmit = [self, scope = QPointer<ProviderContainer>(container()), noteId, work](
                           QString password) { return work(scope, self->learner(), noteId, std::move(password)); };
    // Moves the request away, so onSubmit has to be set before this line.
    auto running = NotePasswordDialog::run(*host, std::move(request));
    const bool done = co_await std::move(running);
    // A cancelled dialog passes without a word, and a closed page has nowhere to show the message.
    if (alive && done) {
        _state.showMessage(doneMessage);
    }
}

} // namespace kestrine
