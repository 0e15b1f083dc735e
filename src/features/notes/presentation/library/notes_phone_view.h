#pragma once

#include "core/async/coalesced_call.h"
#include "features/notes/presentation/library/notes_provider_watch.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QAbstractScrollArea;
class QStackedWidget;

namespace kestrine {

class ElidedLabel;
class NotesEmptyState;
class NotesLibraryPageState;
class NotesPanelSheet;
class NotesPhoneTabBar;
class NotesRowList;

// The phone layout of the library: the folder list, the note list of a folder and the reader with
// its bottom tabs, one at a time as the page state's phone view says; the right panel opens in a
// bottom sheet on the tapped tab.
class NotesPhoneView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesPhoneView)

public:
    NotesPhoneView(NotesLibraryPageState* state, QWidget* parent = nullptr);
    ~NotesPhoneView() override;

    // The two lists a drag near their edges scrolls, folder list first.
    std::vector<QAbstractScrollArea*> scrollTargets() const;
    NotesRowList* folderList() const { return _folderList; }
    NotesRowList* noteList() const { return _noteList; }
    QWidget* currentScreen() const;
    QWidget* screen(int view) const;
    NotesPhoneTabBar* tabBar() const { return _tabBar; }
    NotesPanelSheet* sheet() const;
    ElidedLabel* noteListTitle() const { return _noteTitle; }
    ElidedLabel* readerTitle() const { return _readerTitle; }
    // Opens the right panel in the bottom sheet on tab `index` (0..3).
    void showRightPanel(int index);
    void rebuild();

signals:
    void moveRequested(const QString& noteId, const QString& title, qint64 folderId);
    void reorderRequested(qint64 draggedId, qint64 targetId);
    void deleteBookRequested(qint64 bookId, const QString& title);
    void dragFinished();

private:
    QWidget* buildFolderScreen();
    QWidget* buildNoteScreen();
    QWidget* buildReaderScreen();
    NotesRowList* makeList(QWidget* parent);
    void tapFolderList(int row);
    void tapNoteList(int row);
    void pressButton(NotesRowList* list, int row, int button, QPoint globalPosition);
    void openDoc(const QString& noteId, std::optional<qint64> articleId, const QString& title);
    void setView(int view);
    void scrollFoldersToTop();

    NotesLibraryPageState* _state;
    QStackedWidget* _screens;
    QStackedWidget* _folderBody = nullptr;
    QStackedWidget* _noteBody = nullptr;
    QStackedWidget* _readerBody = nullptr;
    NotesRowList* _folderList = nullptr;
    NotesRowList* _noteList = nullptr;
    ElidedLabel* _noteTitle = nullptr;
    ElidedLabel* _readerTitle = nullptr;
    NotesPhoneTabBar* _tabBar = nullptr;
    QPointer<NotesPanelSheet> _sheet;
    CoalescedCall _rebuildCall { this, [this] { rebuild(); } };
    NotesProviderWatch _watch;
};

} // namespace kestrine
