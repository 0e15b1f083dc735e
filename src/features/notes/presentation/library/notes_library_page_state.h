#pragma once

#include "core/navigation/page_context.h"
#include "core/session/learner_watcher.h"
#include "features/vocabulary/domain/note_open_request.h"
#include "shared/held_work/held_work.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestrine {

class ClockTimer;
class NotesEditorView;
class OverlayHost;
class NotesLibraryOperations;

// The one state of the notes library screen. The phone, tablet and desktop layouts all read and
// write these fields, so the selection, the expanded folders and the open note survive a change of
// width. Every change that must show goes through `update`, which announces it once; the layouts
// rebuild from the fields when they hear `changed`.
class NotesLibraryPageState final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotesLibraryPageState)

public:
    enum class MobileView { Folders, Notes, Reader };

    // `host` is the page: dialogs and messages are shown over it, and asynchronous steps apply their
    // results only while it lives.
    NotesLibraryPageState(PageContext context, QWidget* host);
    ~NotesLibraryPageState() override;

    const PageContext& context() const { return _context; }
    QWidget* host() const { return _host; }
    bool isMounted() const { return !_host.isNull(); }

    // One rebuild: runs `change`, then emits `changed` once.
    void update(const std::function<void()>& change);

    // ---- fields (see the setters' callers for who changes what)
    std::optional<qint64> _selectedFolderId;
    std::optional<QString> _selectedDocId;
    std::optional<QString> _selectedDocTitle;
    std::optional<qint64> _selectedArticleId;
    std::optional<QString> _locateWord;
    // A note just made: the editor column that shows it gives its editor the keyboard, once.
    std::optional<QString> _noteToFocus;
    QSet<qint64> _expandedFolderIds;
    QSet<qint64> _expandedBookIds;
    QSet<qint64> _mobileExpandedBookIds;
    int _panelGeneration = 0;
    MobileView _mobileView = MobileView::Folders;
    bool _editingTitle = false;
    QString _titleText;
    bool _showRightPanel = true;
    double _rightPanelWidth = 280.0;
    int _mobileBottomTab = 0;
    bool _translating = false;
    bool _recognizingVocabulary = false;
    bool _deepAnalyzing = false;
    std::optional<QString> _aiError;
    bool _initialSyncTriggered = false;

    // The editor of the open note, set by the editor column that shows it; none while no note is
    // open. Operations reach the editor's operations through it.
    NotesEditorView* editor() const;
    void setEditor(NotesEditorView* editor);

    // The folder and note operations and the lock, behind the library's menus.
    NotesLibraryOperations* operations() const { return _operations.get(); }
    // The learner the page was told of last: the library's lists and work are theirs.
    const LearnerKey& learner() const { return _learner.key(); }

    // ---- operations of the page
    // No note is open any more (it was deleted, or its file is gone).
    void closeOpenNote();
    void onSelectDoc(const QString& noteId, std::optional<qint64> articleId, const QString& title);
    QCoro::Task<> loadLocalTitle(QString noteId);
    // What keeps a title being edited when the learner leaves.
    HeldWork* heldTitle() const { return _heldTitle; }
    void onPanelLocateWord(const QString& word);
    QCoro::Task<> consumeOpenRequest(NoteOpenRequest request);
    void handleTabResurface();
    void triggerInitialSync();

    // Messages at the bottom of the screen, shown only while the page lives.
    void showMessage(const QString& text);
    void showWarning(const QString& text);
    void showError(const QString& text);

signals:
    void changed();
    // The notes tab was chosen again while shown: the phone folder list returns to its top.
    void resurfaced();

private:
    // The host of the page's messages; none once the page is gone.
    OverlayHost* overlays() const;
    // Another learner: a title being edited (the learner's before) is kept as their draft
    // (`HeldWork`) and goes from the page.
    void learnerChanged();
    // The title of the open note as stored, then the learner's draft of its title offered back.
    QCoro::Task<> openTitle(QString noteId);

    std::unique_ptr<ClockTimer> _initialSync;
    PageContext _context;
    QPointer<QWidget> _host;
    QPointer<NotesEditorView> _editor;
    // Shared: a running operation keeps it to its end.
    std::shared_ptr<NotesLibraryOperations> _operations;
    LearnerWatcher _learner;
    HeldWork* _heldTitle = nullptr;
};

} // namespace kestrine
