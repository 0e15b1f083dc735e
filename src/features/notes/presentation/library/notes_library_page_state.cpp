/*
 * Keeps the selection and open note of the notes screen, and runs the asynchronous steps that
 * change them. Changes go through `update`, which runs them and then emits `changed` for the
 * layouts to redraw from. Opening a note sets its fields at once with the title the caller knows,
 * then reads the stored title and finally offers back an unfinished rename. Because other notes
 * may be opened or the page closed during a wait, results are applied only after checking that the
 * host lives and, for titles, that the same note is still open.
 */
#include "features/notes/presentation/library/notes_library_page_state.h"

#include "core/async/clock.h"
#include "core/navigation/locations.h"
#include "core/persistence/app_database.h"
#include "core/persistence/persistence_providers.h"
#include "core/persistence/tables/library_tables.h"
#include "core/providers/clock_provider.h"
#include "core/providers/provider_container.h"
#include "features/notes/domain/note_file_name.h"
#include "features/notes/domain/note_hooks.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/column/notes_column_messages.h"
#include "features/notes/presentation/library/notes_library_operations.h"
#include "features/notes/presentation/notes_editor_view.h"
#include "features/vocabulary/vocabulary_providers.h"
#include "shared/widgets/overlay_host.h"

#include <QLoggingCategory>

namespace kestrine {

namespace {

// The threshold is warning, so the debug messages about failed lookups and syncs below stay silent
// unless debug output is enabled for this category.
Q_LOGGING_CATEGORY(lcNotesLibraryState, "kestrine.notes.library", QtWarningMsg)

const QString kNotesStateMissingArticle = QStringLiteral("未找到该生词对应的笔记文章");
// Turns a note id into its file name for the title lookup: id `abc` is searched as `abc.md`.
const QString kNotesStateNoteSuffix = QStringLiteral(".md");
const QString kNotesStateHeldTitle = QStringLiteral("笔记标题");
constexpr std::chrono::milliseconds kNotesStateInitialSyncDelay { 300 };

// The pull and the first flush of the screen: started together, never awaited, failures only logged.
QCoro::Task<> notesStatePull(QPointer<ProviderContainer> container)
{
    // A QCoro task starts running when it is called, so `*container` is dereferenced right after
    // the timer callback has checked it for null. Exceptions end here because nobody awaits this
    // task.
    try {
        auto pulling = noteHooks().syncRemoteToLocal(*container);
        co_await std::move(pulling);
    } catch (...) {
        qCDebug(lcNotesLibraryState) << "initial pull failed";
    }
}

QCoro::Task<> notesStateFlush(QPointer<ProviderContainer> container)
{
    try {
        auto flushing = noteHooks().flushPendingSyncs(*container);
        co_await std::move(flushing);
    } catch (...) {
        qCDebug(lcNotesLibraryState) << "initial flush failed";
    }
}

} // namespace

NotesLibraryPageState::NotesLibraryPageState(PageContext context, QWidget* host)
    : _context(context)
    , _host(host)
    , _operations(std::make_shared<NotesLibraryOperations>(*this))
{
    // Without a container there is no write gate, no learner watcher and no `_heldTitle`, which is
    // why the methods that open a note test that pointer.
    if (ProviderContainer* container = context.container) {
        // Whatever removed the open note's file (a note, folder or book delete, a restore), the note
        // closes on every layout, whichever folder is selected.
        connect(
            container->read(noteWriteGateProvider).get(), &NoteWriteGate::removed, this, [this](const QString& noteId) {
                if (_selectedDocId == noteId) {
                    closeOpenNote();
                }
            });
        // The open note's editor follows the learner itself (its view's watcher).
        _learner = LearnerWatcher(*container, this, [this] {
            // The work of the learner before is put away first; only then do the layouts hear
            // `changed` and read their lists again.
            learnerChanged();
            // The lists are read again for the learner told now.
            emit changed();
        });
        // `held` reports a draft only for a real, unfinished rename: an open title field, an open
        // note, and text that differs from the stored title. A title "A" edited to "B" gives
        // {"title": "B"}; "A" left as it was gives nothing.
        HeldWork::Hooks hooks { .held = [this]() -> std::optional<Json> {
                                   if (!_editingTitle || !_selectedDocId || _titleText == _selectedDocTitle) {
                                       return std::nullopt;
                                   }
                                   return Json { { "title", _titleText.toStdString() } };
                               },
            .clear =
                [this] {
                    // Outside a rename nothing needs clearing, and the test avoids a needless
                    // `changed`.
                    if (_editingTitle) {
                        update([this] {
                            _editingTitle = false;
                            _titleText = _selectedDocTitle.value_or(QString());
                        });
                    }
                },
            .restore =
                [this](const Json& draft) {
                    // Setting `_editingTitle` along with the text reopens the title field and also
                    // keeps `loadLocalTitle` from overwriting the restored draft.
                    update([this, title = json::readString(draft, "title")] {
                        _editingTitle = true;
                        _titleText = title;
                    });
                } };
        _heldTitle = new HeldWork(_context, this, host, _learner, {}, std::move(hooks));
    }
}

void NotesLibraryPageState::learnerChanged()
{
    // This has to precede the offer below, since it deals with the text still being edited by the
    // learner before.
    _heldTitle->learnerChanged();
    // A note opened before the watcher's call was offered for the learner before: the learner told
    // now is offered their title of it.
    if (_selectedDocId) {
        _heldTitle->offer();
    }
}

// Offers the draft only after the stored title has been read, so a restored text is compared with
// the current title. `loadLocalTitle` catches its own lookup errors, so a failed read still leads
// to the offer. After the wait, both the state and the note must still be the ones it began with.
QCoro::Task<> NotesLibraryPageState::openTitle(QString noteId)
{
    const QPointer<NotesLibraryPageState> self = this;
    auto loading = loadLocalTitle(noteId);
    co_await std::move(loading);
    if (self && _heldTitle && _selectedDocId == noteId) {
        _heldTitle->offer();
    }
}

void NotesLibraryPageState::closeOpenNote()
{
    update([this] {
        _selectedDocId.reset();
        _selectedDocTitle.reset();
        _selectedArticleId.reset();
        ++_panelGeneration;
    });
}

// Closing the screen within the delay starts no sync: the timer goes with the state.
NotesLibraryPageState::~NotesLibraryPageState() = default;

// Null once the view is destroyed, since `_editor` is a `QPointer`; callers must check it.
NotesEditorView* NotesLibraryPageState::editor() const
{
    return _editor;
}

void NotesLibraryPageState::setEditor(NotesEditorView* editor)
{
    _editor = editor;
}

// The page's slot runs directly inside the emit, so the widgets are already refreshed when this
// returns. Fields that belong together should change in one call, otherwise the layouts redraw
// from a half-finished set.
void NotesLibraryPageState::update(const std::function<void()>& change)
{
    change();
    emit changed();
}

// Replaces everything tied to the previous note in one update, including the located word, the
// error and the progress flags. The generation rises even when the same note is chosen again,
// which makes the page build a fresh right panel.
void NotesLibraryPageState::onSelectDoc(const QString& noteId, std::optional<qint64> articleId, const QString& title)
{
    update([&] {
        _selectedDocId = noteId;
        _selectedDocTitle = title;
        _selectedArticleId = articleId;
        _locateWord.reset();
        _titleText = title;
        ++_panelGeneration;
        _aiError.reset();
        _translating = false;
        _recognizingVocabulary = false;
        _deepAnalyzing = false;
    });
    if (_heldTitle) {
        // A title being renamed belongs to its note.
        _heldTitle->setPlace({ QStringLiteral("note-title:") + noteId, kNotesStateHeldTitle, locations::notes() });
    }
    // Comes after `setPlace`, so the draft offered at its end is looked for under this note.
    openTitle(noteId);
}

QCoro::Task<> NotesLibraryPageState::loadLocalTitle(QString noteId)
{
    QPointer<QWidget> host = _host;
    if (!host || !_context.container) {
        co_return;
    }
    try {
        const std::shared_ptr<AppDatabase> db = _context.container->read(appDatabaseProvider);
        auto reading
            = db->selectFirst<ArticlesTable>({ .where = ArticlesTable::fileName == noteId + kNotesStateNoteSuffix });
        const std::optional<Article> row = co_await std::move(reading);
        // A lookup that ends after another note was opened belongs to the note before.
        if (!host || !row || !row->title || _selectedDocId != noteId) {
            co_return;
        }
        const QString title = *row->title;
        update([&] {
            _selectedDocTitle = title;
            // A title being renamed (typed, or a draft put back) stays as the learner has it.
            if (!_editingTitle) {
                _titleText = title;
            }
        });
    } catch (...) {
        qCDebug(lcNotesLibraryState) << "title lookup failed";
    }
}

// Besides setting the word, switches the phone to the reader, where the note's text is.
void NotesLibraryPageState::onPanelLocateWord(const QString& word)
{
    update([&] {
        _locateWord = word.trimmed();
        _mobileView = MobileView::Reader;
    });
}

// Opens the note a request names and marks its word. The request is taken by value because it is
// used after the wait, when the caller's object may be gone.
QCoro::Task<> NotesLibraryPageState::consumeOpenRequest(NoteOpenRequest request)
{
    QPointer<QWidget> host = _host;
    QPointer<ProviderContainer> container = _context.container;
    if (!container) {
        co_return;
    }
    // Consumed before the lookup, so the page's listener and its queued start-up check cannot both
    // handle the same request.
    container->notifier(noteOpenRequestProvider).consume();
    if (!host) {
        co_return;
    }
    const std::shared_ptr<AppDatabase> db = container->read(appDatabaseProvider);
    std::optional<Article> row;
    try {
        auto reading = db->selectFirst<ArticlesTable>(
            { .where = ArticlesTable::id == request.articleId && ArticlesTable::deletedAt.isNull() });
        row = co_await std::move(reading);
    } catch (...) {
        // `row` stays empty after a failure, so the learner gets the same warning as for an
        // article that is missing or deleted.
        qCDebug(lcNotesLibraryState) << "note-open lookup failed";
    }
    if (!host) {
        co_return;
    }
    if (!row) {
        showWarning(kNotesStateMissingArticle);
        co_return;
    }
    // An article without a file name uses its own number as the note id: article 42 becomes "42".
    const QString noteId = row->fileName ? noteIdOfFileName(*row->fileName) : QString::number(row->id);
    onSelectDoc(noteId, row->id, row->title.value_or(QString()));
    // The word is set after `onSelectDoc`, which clears it; the other way round it would be lost.
    // A word of only spaces counts as none.
    const QString word = request.word.trimmed();
    if (!word.isEmpty()) {
        update([&] { _locateWord = word; });
    }
    if (_mobileView != MobileView::Reader) {
        update([&] { _mobileView = MobileView::Reader; });
    }
}

// Returns to the folder list with no folder or note selected; the wide layouts then show their
// empty state. `resurfaced` follows the update, so its listeners find the fields already reset.
void NotesLibraryPageState::handleTabResurface()
{
    update([&] {
        _mobileView = MobileView::Folders;
        _selectedFolderId.reset();
        _selectedDocId.reset();
        _selectedArticleId.reset();
    });
    emit resurfaced();
}

void NotesLibraryPageState::triggerInitialSync()
{
    if (_initialSyncTriggered || !_context.container) {
        return;
    }
    // Set before the timer starts, so later calls return early and the state starts this sync at
    // most once.
    _initialSyncTriggered = true;
    QPointer<QWidget> host = _host;
    QPointer<ProviderContainer> container = _context.container;
    _initialSync = std::make_unique<ClockTimer>(_context.container->read(clockProvider), [host, container] {
        if (!host || !container) {
            return;
        }
        notesStatePull(container);
        notesStateFlush(container);
    });
    _initialSync->start(kNotesStateInitialSyncDelay);
}

OverlayHost* NotesLibraryPageState::overlays() const
{
    // Prefers the overlay host given by the context and otherwise looks one up from the page. With
    // the page gone the result is null even if the context has one.
    if (!_host) {
        return nullptr;
    }
    return _context.overlays ? _context.overlays : OverlayHost::of(_host);
}

void NotesLibraryPageState::showMessage(const QString& text)
{
    notes_messages::showMessage(overlays(), text);
}

void NotesLibraryPageState::showWarning(const QString& text)
{
    notes_messages::showWarning(overlays(), text);
}

void NotesLibraryPageState::showError(const QString& text)
{
    notes_messages::showError(overlays(), text);
}

} // namespace kestrine
