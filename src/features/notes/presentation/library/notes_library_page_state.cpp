#include "features/notes/presentation/library/notes_library_page_state.h"

#include "features/notes/presentation/library/notes_library_operations.h"
#include "features/notes/presentation/notes_editor_view.h"

namespace kestrine {

NotesLibraryPageState::NotesLibraryPageState(PageContext context, QWidget* host)
    : _context(context)
    , _host(host)
    , _operations(std::make_unique<NotesLibraryOperations>(*this))
{
}

NotesLibraryPageState::~NotesLibraryPageState() = default;

NotesEditorView* NotesLibraryPageState::editor() const
{
    return _editor;
}

void NotesLibraryPageState::setEditor(NotesEditorView* editor)
{
    _editor = editor;
}

void NotesLibraryPageState::update(const std::function<void()>& change)
{
    change();
    emit changed();
}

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
}

QCoro::Task<> NotesLibraryPageState::loadLocalTitle(QString)
{
    co_return;
}

void NotesLibraryPageState::onPanelLocateWord(const QString& word)
{
    update([&] {
        _locateWord = word.trimmed();
        _mobileView = MobileView::Reader;
    });
}

QCoro::Task<> NotesLibraryPageState::consumeOpenRequest(NoteOpenRequest)
{
    co_return;
}

void NotesLibraryPageState::handleTabResurface()
{
}

void NotesLibraryPageState::triggerInitialSync()
{
}

void NotesLibraryPageState::showMessage(const QString&)
{
}

void NotesLibraryPageState::showWarning(const QString&)
{
}

void NotesLibraryPageState::showError(const QString&)
{
}

} // namespace kestrine
