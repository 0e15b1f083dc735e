/*
 * Ties work started for a note to one opening of that note, so that late results can be told from
 * current ones. NotesOpenNote raises a counter whenever the selected id changes, current() stamps
 * a target with it, and editor() returns the view only while the stamp and ids still match. The
 * free functions serve the same actions: they check whether the view accepts writes, read the
 * row's user id and invalidate attachment lists.
 */
#include "features/notes/presentation/column/notes_column_target.h"

#include "core/network/http_exception.h"
#include "core/persistence/app_database.h"
#include "core/persistence/tables/library_tables.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/column/notes_column_messages.h"
#include "features/notes/presentation/editor/note_editor_session.h"
#include "features/notes/presentation/library/notes_library_page_state.h"
#include "features/notes/presentation/notes_editor_view.h"

namespace kestrine {

namespace {

const QString kTargetLocked = QStringLiteral("此文章已加密，请先解锁");

} // namespace

// `state` must not be null: it is read in the initializer list.
NotesOpenNote::NotesOpenNote(NotesLibraryPageState* state, QObject* parent)
    : QObject(parent)
    , _state(state)
    , _noteId(state->_selectedDocId)
{
    // Connected before the column's own refresh, so an opening is counted before the view loads.
    connect(state, &NotesLibraryPageState::changed, this, &NotesOpenNote::onChanged);
}

void NotesOpenNote::onChanged()
{
    if (_state && _state->_selectedDocId != _noteId) {
        _noteId = _state->_selectedDocId;
        // Going from note A to B and back to A raises the count from 0 to 2, so a target taken at
        // the first A no longer matches although its id does.
        ++_opening;
    }
}

std::optional<NotesColumnTarget> NotesOpenNote::current() const
{
    if (!_state || !_state->_selectedDocId || !_state->editor()) {
        return std::nullopt;
    }
    return NotesColumnTarget { *_state->_selectedDocId, _state->_selectedArticleId, _opening };
}

NotesEditorView* NotesOpenNote::editor(const NotesColumnTarget& target) const
{
    // The id is compared besides the count, because the selection may differ before onChanged()
    // has counted it.
    if (!_state || !_state->isMounted() || target.opening != _opening || _state->_selectedDocId != target.noteId) {
        return nullptr;
    }
    NotesEditorView* view = _state->editor();
    // The view may still hold another note's session, so the session's own id has to match as
    // well.
    return view && view->session()->noteId() == target.noteId ? view : nullptr;
}

bool notesEditorRefusesWrites(const NotesEditorView* editor)
{
    if (!editor) {
        return true;
    }
    const NoteEditorSession* session = editor->session();
    return session->isLocked() || session->isLoading() || session->loadError().has_value()
        || session->noteId().isEmpty();
}

bool notesRefusesToolbarWrite(const NotesEditorView* editor, const QWidget* anchor)
{
    if (!notesEditorRefusesWrites(editor)) {
        return false;
    }
    // A missing editor also refuses writes, hence the second null check before its session is
    // read.
    if (editor && editor->session()->isLocked()) {
        notes_messages::showWarning(anchor, kTargetLocked);
    }
    return true;
}

// `db` is taken by value, so the coroutine keeps the database alive while it is suspended.
QCoro::Task<std::optional<QString>> notesTargetUserId(std::shared_ptr<AppDatabase> db, std::optional<qint64> articleId)
{
    if (!articleId) {
        co_return std::nullopt;
    }
    auto reading = db->selectFirst<ArticlesTable>({ .where = ArticlesTable::id == *articleId });
    const std::optional<Article> row = co_await std::move(reading);
    co_return row ? row->userId : std::nullopt;
}

void notesInvalidateAttachments(ProviderContainer* container, const NotesColumnTarget& target)
{
    if (!container) {
        return;
    }
    container->invalidate(localArticleAttachmentsProvider(target.noteId));
    if (target.articleId) {
        // Invalidates the whole family, not only the list of this article.
        container->invalidateFamily(articleAttachmentsProvider.id());
    }
}

} // namespace kestrine
