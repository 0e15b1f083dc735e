#pragma once

#include "core/async/coalesced_call.h"
#include "features/notes/domain/note_models.h"
#include "features/notes/presentation/library/notes_provider_watch.h"

#include <QWidget>

#include <memory>

class QLineEdit;

namespace kestrine {

class NotesLibraryPageState;
class NotesRowList;
struct NotesRow;

// The left column of the desktop and tablet library: the search field, the folder tree with its
// books, chapters and notes, and the notes outside every folder. Selection and expansion are the
// page state's; the panel reads them and asks for every change through its signals.
class NotesLeftPanel final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesLeftPanel)

public:
    explicit NotesLeftPanel(NotesLibraryPageState* state, QWidget* parent = nullptr);
    ~NotesLeftPanel() override;

    NotesRowList* list() const { return _list; }
    // Builds the rows now (otherwise on the next event-loop turn after a change).
    void rebuild();

signals:
    void folderTapped(qint64 folderId);
    void bookTapped(qint64 bookId);
    // `articleId` 0: the note has no `articles` row.
    void docChosen(const QString& noteId, qint64 articleId, const QString& title);
    void createFolderRequested();
    void addSubFolderRequested(qint64 parentId);
    void addFileRequested(qint64 folderId);
    void renameFolderRequested(qint64 folderId);
    void deleteFolderRequested(qint64 folderId);
    void deleteDocRequested(const QString& noteId);
    void deleteBookRequested(qint64 bookId, const QString& title);
    void moveRequested(const QString& noteId, const QString& title, qint64 folderId);
    void reorderRequested(qint64 draggedId, qint64 targetId);
    void encryptRequested(const QString& noteId, const QString& title);
    void decryptRequested(const QString& noteId, const QString& title);

private:
    void tap(int row);
    void pressButton(int row, int button);
    void openMenu(int row, QPoint globalPosition);
    void expandKey(int row, bool expand);
    void renameKey(int row);
    void deleteKey(int row);
    // The rows of one folder level (every folder whose parent is `parentId`, 0 for the top) and of
    // the expanded folders in it.
    void addFolderLevel(std::vector<NotesRow>& rows, const QHash<qint64, std::vector<FolderDTO>>& children,
        qint64 parentId, int depth, QSet<qint64>& seen);
    void addFolderContents(std::vector<NotesRow>& rows, qint64 folderId, int depth);

    NotesLibraryPageState* _state;
    QLineEdit* _search;
    NotesRowList* _list;
    CoalescedCall _rebuildCall { this, [this] { rebuild(); } };
    NotesProviderWatch _watch;
};

} // namespace kestrine
