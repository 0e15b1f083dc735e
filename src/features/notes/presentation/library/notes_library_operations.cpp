/*
 * Carries out the folder changes of the notes library: creating, renaming, deleting with all
 * contents, and swapping order. Each operation is a coroutine that first fixes what it needs
 * (itself, the page pointer, the provider scope), so its database work can finish after the page
 * closes. Folder rows are written while a restore-pause pass is held; once it is released, the
 * folder change is queued through the note hooks and the refresh counter raised. Deletion has the
 * longest path: service, note files, article rows, then folders. The order matters, since later
 * steps rely on what earlier ones recorded.
 */
#include "features/notes/presentation/library/notes_library_operations.h"

#include "core/errors/error_text.h"
#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "core/session/account_guard.h"
#include "core/storage/restore_pause.h"
#include "features/notes/data/notes_library_store.h"
#include "features/notes/domain/note_hooks.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/editor/note_editor_saving.h"
#include "features/notes/presentation/library/notes_library_dialogs.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "shared/widgets/overlay_host.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QSet>

namespace kestrine {

namespace {

// The threshold is warning, so the debug line written when a note's delete cannot be queued stays
// silent unless the logging rules enable this category.
Q_LOGGING_CATEGORY(lcFolderOperations, "kestrine.notes.folders", QtWarningMsg)

const QString kFolderCreateTitle = QStringLiteral("新建文件夹");
const QString kFolderCreateLabel = QStringLiteral("名称");
const QString kFolderCreateConfirm = QStringLiteral("创建");
const QString kFolderBound = QStringLiteral("已存在同名文件夹，已关联到该文件夹");
const QString kFolderCreateFailed = QStringLiteral("创建失败：");
const QString kFolderRenameTitle = QStringLiteral("重命名文件夹");
const QString kFolderRenameLabel = QStringLiteral("新名称");
const QString kFolderRenameConfirm = QStringLiteral("确定");
const QString kFolderRenameFailed = QStringLiteral("重命名失败：");
const QString kFolderDeleteTitle = QStringLiteral("确认删除文件夹");
const QString kFolderDeleteQuestion = QStringLiteral("确定要删除该文件夹吗？\n");
const QString kFolderDeleteWarning
    = QStringLiteral("\n⚠️ 文件夹及所有内容将被永久删除，此操作无法撤销。");
const QString kFolderDeleteConfirm = QStringLiteral("删除全部");
const QString kFolderDeleteFailed = QStringLiteral("删除文件夹失败：");
// The placeholder takes the number of failed notes; the text of the first error is appended after
// the colon.
const QString kFolderServiceFailed = QStringLiteral("%1 篇文档未能在云端删除：");
const QString kFolderReorderFailed = QStringLiteral("调整顺序失败：");
// The kind of change that rename and reorder both queue; creation queues "add" and deletion
// "delete".
const QString kFolderUpdate = QStringLiteral("update");

// A count of zero drops its line. With 2 subfolders and 0 documents the text is the question, the
// subfolder line, a blank line and the warning; the blank line comes from the newline that opens
// the warning.
QString folderDeleteMessage(int subFolders, int documents)
{
    QString message = kFolderDeleteQuestion;
    if (subFolders > 0) {
        message += QStringLiteral("包含 %1 个子文件夹\n").arg(subFolders);
    }
    if (documents > 0) {
        message += QStringLiteral("包含 %1 篇文档\n").arg(documents);
    }
    return message + kFolderDeleteWarning;
}

} // namespace

NotesLibraryOperations::NotesLibraryOperations(NotesLibraryPageState& state)
    : _state(state)
    , _context(state.context())
    , _host(state.host())
{
}

NotesLibraryOperations::~NotesLibraryOperations() = default;

ProviderContainer* NotesLibraryOperations::container() const
{
    return _context.container;
}

AccountGuard NotesLibraryOperations::learner() const
{
    return _host ? _state.learner().guard() : AccountGuard();
}

OverlayHost* NotesLibraryOperations::overlays() const
{
    // An overlay host given in the page context wins over the one looked up from the page widget.
    // With neither the result is null, and the operations that open a dialog return before doing
    // anything.
    if (_context.overlays) {
        return _context.overlays;
    }
    return _host ? OverlayHost::of(_host) : nullptr;
}

QDateTime NotesLibraryOperations::now(ProviderContainer& scope)
{
    // Row times come from the scope's clock provider, so whatever clock the scope supplies dates
    // the changes.
    return scope.read(clockProvider)->now();
}

void NotesLibraryOperations::bumpRefresh(ProviderContainer& scope)
{
    scope.notifier(notesRefreshCounter).bump();
}

void NotesLibraryOperations::reloadNotes(ProviderContainer& scope)
{
    scope.invalidate(localNotesProvider);
}

QCoro::Task<> NotesLibraryOperations::createFolder(std::optional<qint64> parentId)
{
    // The coroutine frame holds this reference across every wait; without it the object could be
    // destroyed while the dialog is open and `_state` and `_host` would dangle. The object must
    // therefore already be owned by a shared_ptr.
    const auto self = shared_from_this();
    OverlayHost* host = overlays();
    if (!host) {
        co_return;
    }
    // Tested again after waits, because the page can be destroyed during any of them.
    const QPointer<QWidget> alive = _host;
    ProviderContainer* scope = container();
    // The folder is made by the learner who asked for it, in that learner's tree: named for that
    // account and queued for it, whoever holds the session by the time the dialog is confirmed or
    // the row is written.
    const AccountGuard learner = this->learner();
    const std::optional<QString> learnersRow = learner.userIdColumn();
    auto asking
        = askNotesFields(*host, kFolderCreateTitle, { { .label = kFolderCreateLabel } }, kFolderCreateConfirm, false);
    const std::optional<QStringList> entry = co_await std::move(asking);
    // value(0) gives an empty string for an empty list, so a missing entry and a name of spaces
    // both end here, before anything is written.
    if (!alive || !entry || entry->value(0).trimmed().isEmpty()) {
        co_return;
    }
    const QString name = entry->value(0).trimmed();
    try {
        const NotesLibraryStore store(scope->read(appDatabaseProvider));
        // The pass is entered only after the dialog has closed, so it is not held while the
        // learner types. The sibling lookup and the insert then run under the same pass.
        auto entering = scope->read(restorePauseProvider)->enter();
        RestorePause::Pass pass = co_await std::move(entering);
        // Only a folder of the same learner: another account's folder on this machine is none of
        // this learner's, and one that names no account is the local learner's.
        auto looking = store.findSiblingFolder(parentId, name, learnersRow, !learner.usesService());
        const std::optional<qint64> existing = co_await std::move(looking);
        qint64 folderId = 0;
        // A folder with the same name is reused instead of adding a second row. If folder 12 is
        // the match, folderId becomes 12, nothing is inserted, and the "add" is queued for 12 just
        // as for a new row.
        if (existing) {
            folderId = *existing;
        } else {
            auto inserting = store.insertFolder(name, parentId, learnersRow, now(*scope));
            folderId = co_await std::move(inserting);
        }
        pass.release();
        auto queueing = noteHooks().enqueueFolderChange(*scope, folderId, QStringLiteral("add"), learner);
        co_await std::move(queueing);
        // Not conditional on the page: the counter belongs to the provider scope, and only the
        // message below needs a living page.
        bumpRefresh(*scope);
        if (alive && existing) {
            _state.showMessage(kFolderBound);
        }
    } catch (...) {
        if (alive) {
            _state.showMessage(kFolderCreateFailed + errorText(std::current_exception()));
        }
    }
}

QCoro::Task<> NotesLibraryOperations::renameFolder(qint64 folderId)
{
    const auto self = shared_from_this();
    OverlayHost* host = overlays();
    if (!host) {
        co_return;
    }
    const QPointer<QWidget> alive = _host;
    ProviderContainer* scope = container();
    // Queued for the learner who began the rename, as a new folder is.
    const AccountGuard learner = this->learner();
    const NotesLibraryStore store(scope->read(appDatabaseProvider));
    auto reading = store.folder(folderId);
    // Read before the dialog, since the row supplies both the text to edit and the version handed
    // to the store later.
    const std::optional<Folder> row = co_await std::move(reading);
    if (!alive || !row) {
        co_return;
    }
    auto asking = askNotesFields(
        *host, kFolderRenameTitle, { { .label = kFolderRenameLabel, .text = row->name } }, kFolderRenameConfirm, false);
    const std::optional<QStringList> entry = co_await std::move(asking);
    if (!alive || !entry || entry->value(0).trimmed().isEmpty()) {
        co_return;
    }
    try {
        auto entering = scope->read(restorePauseProvider)->enter();
        RestorePause::Pass pass = co_await std::move(entering);
        // The version is the one read before the dialog opened, so the store is given the state
        // the learner was looking at, not a fresh reading.
        auto renaming = store.renameFolder(folderId, entry->value(0).trimmed(), row->version, now(*scope));
        co_await std::move(renaming);
        pass.release();
        auto queueing = noteHooks().enqueueFolderChange(*scope, folderId, kFolderUpdate, learner);
        co_await std::move(queueing);
        bumpRefresh(*scope);
    } catch (...) {
        if (alive) {
            _state.showMessage(kFolderRenameFailed + errorText(std::current_exception()));
        }
    }
}

QCoro::Task<> NotesLibraryOperations::onDeleteFolder(qint64 folderId)
{
    const auto self = shared_from_this();
    OverlayHost* host = overlays();
    if (!host) {
        co_return;
    }
    const QPointer<QWidget> alive = _host;
    ProviderContainer* scope = container();
    const NotesLibraryStore store(scope->read(appDatabaseProvider));
    auto collecting = store.collectSubFolderIds(folderId);
    // Collected once, before the question. The count, the article list, the marking of folders and
    // the selection check all work on this same list.
    const QList<qint64> ids = co_await std::move(collecting);
    auto counting = store.countLiveArticles(ids);
    const int count = co_await std::move(counting);
    if (!alive) {
        co_return;
    }
    // The list includes the folder itself, hence the subtraction: a folder with two subfolders
    // gives three ids and the question says 2.
    auto asking = askNotesConfirm(
        *host, kFolderDeleteTitle, folderDeleteMessage(int(ids.size()) - 1, count), kFolderDeleteConfirm);
    const bool confirmed = co_await std::move(asking);
    if (!alive || !confirmed) {
        co_return;
    }
    // The account signed in when the delete began: its notes go at its service at once, with its
    // token; whoever signs in meanwhile changes nothing of that.
    const AccountGuard learner = this->learner();
    // Empty for a learner without a service. Then the service step is skipped, deletesAtService is
    // false for every row, and synced notes take the waiting path with no account named.
    const std::optional<AccountGuard> guard
        = learner.usesService() ? std::optional<AccountGuard>(learner) : std::nullopt;
    const std::optional<qint64> account = guard ? std::optional<qint64>(guard->ownerId()) : std::nullopt;
    try {
        // Listed after the confirmation and reused by every later step, so files, queued deletes
        // and rows are decided from one set.
        auto listing = store.articlesInFolders(ids);
        const std::vector<Article> rows = co_await std::move(listing);
        // The service first, as for a single note: otherwise the next pull brings the notes back.
        QString serviceFailure;
        if (guard) {
            auto remote = deleteFolderNotesAtService(rows, *guard);
            // Failed service deletes come back as text instead of an exception, so they do not
            // stop the local deletion; the text is shown at the end.
            serviceFailure = co_await std::move(remote);
        }
        auto entering = scope->read(restorePauseProvider)->enter();
        RestorePause::Pass pass = co_await std::move(entering);
        for (const Article& row : rows) {
            if (row.fileName) {
                auto removing = discardNoteFiles(row, pass);
                co_await std::move(removing);
            }
        }
        // A note of another account (or any, while nobody was signed in) is still at its account's
        // service: as for a single note, its rows stay, marked deleted, and its delete waits for
        // that account.
        QSet<QString> waiting;
        for (const Article& row : rows) {
            const QString noteId = NotesLibraryStore::noteIdOf(row);
            // Several rows can carry one note id. If rows 7 and 9 share an id and row 7 is queued,
            // row 9 is skipped here, and both are kept below.
            if (!row.fileName || !row.syncId || deletesAtService(row, guard) || waiting.contains(noteId)) {
                continue;
            }
            // Caught for each note, so one failure does not end the folder's deletion. An id
            // enters `waiting` only when the hook returns true; after false or an exception its
            // rows are deleted with the rest.
            try {
                auto queueing = noteHooks().queueSignedOutNoteDelete(*scope, noteId, account);
                if (co_await std::move(queueing)) {
                    waiting.insert(noteId);
                }
            } catch (...) {
                qCDebug(lcFolderOperations) << "delete of a note not queued:" << errorText(std::current_exception());
            }
        }
        std::vector<qint64> rowIds;
        for (const Article& row : rows) {
            // Tested by note id, not by row, so every row of a waiting note stays.
            if (!waiting.contains(NotesLibraryStore::noteIdOf(row))) {
                rowIds.push_back(row.id);
            }
        }
        auto deletingRows = store.deleteArticleRows(rowIds);
        co_await std::move(deletingRows);
        auto marking = store.markFoldersDeleted(ids, now(*scope));
        const QList<qint64> marked = co_await std::move(marking);
        pass.release();
        // Only the ids the store reports as marked are queued, which may be fewer than were asked
        // for.
        for (const qint64 id : marked) {
            auto queueing = noteHooks().enqueueFolderChange(*scope, id, QStringLiteral("delete"), learner);
            co_await std::move(queueing);
        }
        bumpRefresh(*scope);
        // Article rows have gone as well as folders, so the notes provider is invalidated in
        // addition to raising the counter.
        reloadNotes(*scope);
        // Everything below touches the page's state, so a closed page ends the work here, with the
        // deletion already complete.
        if (!alive) {
            co_return;
        }
        // The selection may be a subfolder: deleting 4 with child 9 while 9 is selected clears
        // both folder and document. A selection outside the deleted tree is left alone.
        if (_state._selectedFolderId && ids.contains(*_state._selectedFolderId)) {
            _state.update([this] {
                _state._selectedFolderId.reset();
                _state._selectedDocId.reset();
                ++_state._panelGeneration;
            });
        }
        // The number is the one shown in the question, counted before anything was removed, not
        // the number of rows deleted.
        _state.showMessage(QStringLiteral("已删除文件夹及 %1 篇文档").arg(count));
        // Queued behind the deletion's own message, so both are seen.
        if (!serviceFailure.isEmpty()) {
            _state.showMessage(serviceFailure);
        }
    } catch (...) {
        if (alive) {
            _state.showMessage(kFolderDeleteFailed + errorText(std::current_exception()));
        }
    }
}

// Used with the same guard by the service step and by the waiting loop, so a synced note with a
// file name is handled by exactly one of them. Changing the condition in only one place would
// delete a note twice or not at all.
bool NotesLibraryOperations::deletesAtService(const Article& row, const std::optional<AccountGuard>& signedIn)
{
    return signedIn && row.syncId && signedIn->mayChange(row.userId);
}

// Rows and guard are taken by value so that they live in the coroutine frame through every wait.
// Notes are deleted one after another, and a failure moves on to the next.
QCoro::Task<QString> NotesLibraryOperations::deleteFolderNotesAtService(std::vector<Article> rows, AccountGuard guard)
{
    const auto self = shared_from_this();
    const std::shared_ptr<LibraryRemoteService> service = libraryServiceFor(guard);
    int failed = 0;
    QString firstFailure;
    for (const Article& row : rows) {
        if (!row.fileName || !deletesAtService(row, guard)) {
            continue;
        }
        try {
            auto deleting = service->deleteDoc(NotesLibraryStore::serviceKeyOf(row));
            co_await std::move(deleting);
        } catch (...) {
            // The post-increment makes this true for the first failure only. Three failures
            // therefore give a count of 3 with the first error's text.
            if (failed++ == 0) {
                firstFailure = errorText(std::current_exception());
            }
        }
    }
    if (failed == 0) {
        co_return QString();
    }
    // The count is filled in before the error text is appended, so a percent sign in that text is
    // not taken for a placeholder.
    co_return kFolderServiceFailed.arg(failed) + firstFailure;
}

QCoro::Task<> NotesLibraryOperations::onReorderFolder(qint64 draggedId, qint64 targetId)
{
    const auto self = shared_from_this();
    // A folder dropped on itself changes nothing, so no pass is taken and nothing is queued.
    if (draggedId == targetId) {
        co_return;
    }
    const QPointer<QWidget> alive = _host;
    ProviderContainer* scope = container();
    const AccountGuard learner = this->learner();
    try {
        const NotesLibraryStore store(scope->read(appDatabaseProvider));
        auto entering = scope->read(restorePauseProvider)->enter();
        RestorePause::Pass pass = co_await std::move(entering);
        auto swapping = store.swapFolderOrder(draggedId, targetId, now(*scope));
        const bool swapped = co_await std::move(swapping);
        pass.release();
        // When the store reports no swap there is no change to send, so neither the queue nor the
        // refresh counter is touched. The pass has been released on both paths by now.
        if (!swapped) {
            co_return;
        }
        // The swap concerns both rows: dropping 3 on 8 queues one update for 3 and then one for 8.
        auto queueingDragged = noteHooks().enqueueFolderChange(*scope, draggedId, kFolderUpdate, learner);
        co_await std::move(queueingDragged);
        auto queueingTarget = noteHooks().enqueueFolderChange(*scope, targetId, kFolderUpdate, learner);
        co_await std::move(queueingTarget);
        bumpRefresh(*scope);
    } catch (...) {
        if (alive) {
            _state.showMessage(kFolderReorderFailed + errorText(std::current_exception()));
        }
    }
}

} // namespace kestrine
