#pragma once

#include "core/persistence/app_database.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace kestrine {

class NotesLibraryPageState;
class OverlayHost;
class ProviderContainer;

// The operations of the notes library that change the library itself (folders, moves, deletes,
// quick add, the phone reader's delete and retitle) and the lock and unlock of a note. They write
// the rows and note files, queue the changes for the service, raise the refresh counter and adjust
// the page's selection; messages and confirmations show over the page.
class NotesLibraryOperations final {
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

    QCoro::Task<> onEncryptDoc(QString noteId);
    QCoro::Task<> onDecryptDoc(QString noteId);
    // The lock and unlock dialogs of a note whose title the caller knows.
    QCoro::Task<> showEncryptDialog(QString noteId, QString title);
    QCoro::Task<> showDecryptDialog(QString noteId, QString title);

    QCoro::Task<QList<qint64>> collectSubFolderIds(qint64 folderId);
    QCoro::Task<> ensureArticleSyncIdentity(qint64 articleId);

private:
    ProviderContainer* container() const;
    OverlayHost* overlays() const;
    QDateTime now() const;
    void bumpRefresh() const;
    void reloadNotes() const;
    void closeOpenNote();
    QCoro::Task<> deleteNoteFile(QString noteId) const;
    // The note file, the attachment folder and (quick capture) the capture files of a row; failures
    // are ignored.
    QCoro::Task<> discardNoteFiles(Article row) const;
    QCoro::Task<> deleteFolderNotesAtService(std::vector<Article> rows);
    QCoro::Task<QString> titleOf(QString noteId) const;

    NotesLibraryPageState& _state;
};

} // namespace kestrine
