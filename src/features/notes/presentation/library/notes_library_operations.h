#pragma once

#include "core/navigation/page_context.h"
#include "core/persistence/app_database.h"
#include "core/session/account_guard.h"
#include "core/storage/restore_pause.h"
#include "features/notes/presentation/editor/note_password_dialog.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class AccountGuard;
class NotesLibraryPageState;
class OverlayHost;
class ProviderContainer;

// The operations of the notes library that change the library itself (folders, moves, deletes,
// quick add, the phone reader's delete and retitle) and the lock and unlock of a note. They write
// the rows and note files, queue the changes for the service, raise the refresh counter and adjust
// the page's selection; messages and confirmations show over the page.
class NotesLibraryOperations final : public std::enable_shared_from_this<NotesLibraryOperations> {
public:
    explicit NotesLibraryOperations(NotesLibraryPageState& state);
    ~NotesLibraryOperations();
    NotesLibraryOperations(const NotesLibraryOperations&) = delete;
    NotesLibraryOperations& operator=(const NotesLibraryOperations&) = delete;

    QCoro::Task<> createFolder(std::optional<qint64> parentId);
    QCoro::Task<> renameFolder(qint64 folderId);
    QCoro::Task<> onDeleteFolder(qint64 folderId);
    QCoro::Task<> onReorderFolder(qint64 draggedId, qint64 targetId);
    QCoro::Task<> onMoveDoc(QString noteId, std::optional<qint64> targetFolderId);
    QCoro::Task<> onDeleteDoc(QString noteId);
    QCoro::Task<> onDeleteBook(qint64 bookArticleId, QString title);
    QCoro::Task<> quickAdd(std::optional<qint64> folderId);
    QCoro::Task<> onDeleteMobileDoc();
    QCoro::Task<> showRenameMobileDocDialog();

    // The lock and unlock dialogs of a note (its title names it in the dialog).
    QCoro::Task<> showEncryptDialog(QString noteId, QString title);
    QCoro::Task<> showDecryptDialog(QString noteId, QString title);

private:
    ProviderContainer* container() const;
    OverlayHost* overlays() const;
    // The learner the page was told of (its watcher's key's guard): whose work an operation begun now
    // is. Bound to nothing once the page has gone.
    AccountGuard learner() const;
    // These take the provider scope, not the page: an operation's work on the library goes on after
    // the page has closed, when this object is gone.
    static QDateTime now(ProviderContainer& scope);
    static void bumpRefresh(ProviderContainer& scope);
    static void reloadNotes(ProviderContainer& scope);
    // Under the caller's restore-pause pass, which it keeps until this ends.
    QCoro::Task<> deleteNoteFile(QString noteId, const RestorePause::Pass& pass) const;
    // The note file, the attachment folder and (quick capture) the capture files of a row; failures
    // are ignored. Under the caller's pass, as above.
    QCoro::Task<> discardNoteFiles(Article row, const RestorePause::Pass& pass) const;
    // Whether a delete begun while `signedIn` held the session (none: nobody) deletes the note at the
    // service at once: a synced note of that account. Any other synced note's delete waits for the
    // note's account (queueSignedOutNoteDelete).
    static bool deletesAtService(const Article& row, const std::optional<AccountGuard>& signedIn);
    // Deletes the notes among `rows` that `deletesAtService` names at the service of `guard`'s
    // account, with its token; the message about those that failed, or an empty text.
    QCoro::Task<QString> deleteFolderNotesAtService(std::vector<Article> rows, AccountGuard guard);
    using NoteLockWork = QCoro::Task<> (*)(
        QPointer<ProviderContainer> container, AccountGuard typedBy, QString noteId, QString password);
    // The password dialog of `request` running `work` on the note; `doneMessage` after it succeeded.
    QCoro::Task<> runLockDialog(QString noteId, NotePasswordRequest request, NoteLockWork work, QString doneMessage);

    NotesLibraryPageState& _state;
    // Read without the state: each operation keeps this object alive to its end, and the state (with
    // the page) may close before that. `_state` is touched only while `_host` lives.
    PageContext _context;
    QPointer<QWidget> _host;
};

} // namespace kestrine
