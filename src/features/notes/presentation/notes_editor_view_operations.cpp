// The editing operations and the kept selection of the notes editor view.
#include "features/notes/presentation/notes_editor_view.h"

#include "core/providers/clock_provider.h"
#include "core/providers/providers.h"
#include "core/text/text_util.h"
#include "features/notes/presentation/editor/note_edit_field.h"
#include "features/notes/presentation/editor/note_editor_session.h"
#include "features/notes/presentation/widgets/note_image_editor_sheet.h"
#include "features/notes/presentation/widgets/note_preview_view.h"

#include <QClipboard>
#include <QGuiApplication>

namespace kestrine {

namespace {

// Waited in freezeSelection before it reads what capturePreviewSelection had the preview copy.
constexpr std::chrono::milliseconds kEditorClipboardWait { 100 };
constexpr std::chrono::milliseconds kEditorCopyWait { 50 };

QString editorClipboardText()
{
    return QGuiApplication::clipboard()->text();
}

} // namespace

// The write check here also covers the callers that make none themselves, such as deleteCardBlock
// and replaceImageLine. The field holds the note's text in both modes, so in preview mode the edit
// goes into the field first and the preview is then refreshed.
void NotesEditorView::applyEdit(const NoteEditResult& result)
{
    if (!canWrite()) {
        return;
    }
    _field->applyNoteEdit(result.text, result.cursor);
    if (_preview) {
        refreshPreview();
    }
}

// Works only in edit mode, since the result depends on the field's cursor. Focus returns to the
// field at the end, so typing continues there after a click elsewhere.
void NotesEditorView::applyFormat(const QString& prefix, const QString& suffix, const QString& placeholder)
{
    if (_preview || !canWrite()) {
        return;
    }
    applyEdit(noteApplyFormat(_field->noteText(), _field->noteCursor(), prefix, suffix, placeholder));
    _field->setFocus();
}

void NotesEditorView::insertLinePrefix(const QString& prefix)
{
    if (_preview || !canWrite()) {
        return;
    }
    applyEdit(noteToggleLinePrefix(_field->noteText(), _field->noteCursor(), prefix));
    _field->setFocus();
}

// In preview mode with afterSelectedText, the text goes in after the first occurrence of that
// passage, and nothing changes when the passage is not found. In edit mode afterSelectedText is
// ignored, and without it both modes insert at the field's cursor.
void NotesEditorView::insertAtCursor(const QString& text, const std::optional<QString>& afterSelectedText)
{
    if (!canWrite()) {
        return;
    }
    if (_preview && afterSelectedText) {
        const std::optional<QString> inserted = noteInsertAfterFirst(_field->noteText(), *afterSelectedText, text);
        if (!inserted) {
            return;
        }
        // The whole text is replaced: no valid cursor, and the save runs now.
        _field->setNoteText(*inserted);
        // The session has to hold the new text before saveNow is called.
        _session->edit(*inserted);
        _session->saveNow();
        refreshPreview();
        return;
    }
    applyEdit(noteInsertAtCursor(_field->noteText(), _field->noteCursor(), text));
}

// The insert position is worked out first because the image line is built to suit the text around
// it. insertAtCursor then starts from the same, still unchanged cursor.
void NotesEditorView::insertImageBlock(const QString& source)
{
    const QString& text = _field->noteText();
    insertAtCursor(noteImageLineInsertion(text, noteInsertPosition(text, _field->noteCursor()), source));
}

// An empty result means there is nothing to delete, and the note stays untouched, with no save
// scheduled.
void NotesEditorView::deleteCardBlock(int index)
{
    if (const std::optional<NoteEditResult> result = noteDeleteCardBlock(_field->noteText(), index)) {
        applyEdit(*result);
    }
}

void NotesEditorView::deleteMarkerBlock(int start, int end, qint64 /*markerNumber*/)
{
    if (const std::optional<NoteEditResult> result = noteDeleteMarkerBlock(_field->noteText(), start, end)) {
        applyEdit(*result);
    }
}

void NotesEditorView::replaceImageLine(const NoteImageBlock& block, const QString& replacement, std::optional<int> end)
{
    applyEdit(noteReplaceImageLine(_field->noteText(), block, replacement, end));
}

void NotesEditorView::deleteImageBlock(const NoteImageBlock& block)
{
    applyEdit(noteDeleteImageBlock(_field->noteText(), block));
}

// The block is taken by value because the coroutine goes on after its caller has returned. The
// sheet can outlast the view, hence the guarded pointer. Without a chosen style nothing is
// written; otherwise the field's text is read after the sheet closes, and applyEdit checks again
// that the note can be written.
QCoro::Task<> NotesEditorView::editImageStyle(NoteImageBlock block)
{
    const QPointer<NotesEditorView> self = this;
    auto showing = showNoteImageEditorSheet(
        this, block.alt, _session->noteId(), block.style, _container, _learner.key().guard(), block.src);
    const std::optional<NoteImageStyle> style = co_await std::move(showing);
    if (self && style) {
        self->replaceImageLine(block, block.toMarkdown(*style));
    }
}

// In preview mode a pressed paragraph counts as a selection, while a selection of nothing but
// whitespace does not.
bool NotesEditorView::hasSelection() const
{
    if (_preview) {
        return !text::trim(_previewSelection).isEmpty() || !_highlightText.isEmpty();
    }
    const NoteCursor cursor = _field->noteCursor();
    return cursor.isValid() && cursor.start() < cursor.end();
}

// The field's live selection wins over the frozen one. With a collapsed cursor and a frozen range
// of 4 to 9, the result runs from 4 to 9; an empty or negative range gives nullopt.
std::optional<NoteCursor> NotesEditorView::contentSelection() const
{
    const NoteCursor cursor = _field->noteCursor();
    if (cursor.isValid() && !cursor.isCollapsed()) {
        return cursor;
    }
    if (_frozenRange && _frozenRange->first >= 0 && _frozenRange->first < _frozenRange->second) {
        return NoteCursor { _frozenRange->first, _frozenRange->second };
    }
    return std::nullopt;
}

// Only starts the copy. freezeSelection collects the text from the clipboard later, which the flag
// tells it to do. The edit field needs none of this, as its cursor can be read directly.
void NotesEditorView::capturePreviewSelection()
{
    if (!_preview) {
        return;
    }
    _previewView->copy();
    _pendingCopy = true;
}

// Changes the three values together and passes the state on to the field, so that the field's
// frozen range matches the one kept here.
void NotesEditorView::setFrozen(bool frozen, std::optional<std::pair<int, int>> range, const QString& text)
{
    _frozen = frozen;
    _frozenRange = range;
    _frozenText = text;
    _field->setFrozenSelection(_frozen, _frozenRange);
}

// Keeps the current selection for later use. In edit mode it is read from the cursor: 4 to 9 keeps
// five characters, and without a selection the earlier state stays. In preview mode the sources
// are tried in order: pressed paragraph, stored selection, copy already under way, new copy.
QCoro::Task<> NotesEditorView::freezeSelection()
{
    const QPointer<NotesEditorView> self = this;
    if (!_preview) {
        const NoteCursor cursor = _field->noteCursor();
        if (cursor.isValid() && cursor.start() < cursor.end()) {
            setFrozen(true, std::pair(cursor.start(), cursor.end()),
                _field->noteText().mid(cursor.start(), cursor.end() - cursor.start()));
        }
        co_return;
    }
    QString frozenText;
    if (!_highlightText.isEmpty()) {
        frozenText = _highlightText;
    } else {
        if (!_previewSelection.isEmpty()) {
            frozenText = _previewSelection;
        } else if (_pendingCopy) {
            // Cleared before the wait, so that a second call made meanwhile does not use the same
            // copy again.
            _pendingCopy = false;
            const std::shared_ptr<Clock> clock = _container->read(clockProvider);
            auto waiting = clock->sleep(kEditorClipboardWait);
            co_await std::move(waiting);
            // The view may have been destroyed during the wait, so no member may be touched before
            // this check.
            if (!self) {
                co_return;
            }
            frozenText = editorClipboardText();
        }
        if (frozenText.isEmpty()) {
            auto asking = previewSelectedText();
            frozenText = co_await std::move(asking);
            if (!self) {
                co_return;
            }
        }
    }
    std::optional<std::pair<int, int>> range = _frozenRange;
    if (!frozenText.isEmpty()) {
        // The preview yields text without a position, so its place is looked up in the note,
        // taking the last occurrence: "go" in "go and go" gives 7 to 9.
        if (const auto last = noteLastOccurrence(_field->noteText(), frozenText)) {
            range = *last;
        }
    } else {
        // No source gave any text, so the text frozen earlier stays, along with its range.
        frozenText = _frozenText;
    }
    setFrozen(true, range, frozenText);
}

// Frozen text comes first, so the answer stays the same while the selection is kept, whatever the
// cursor or the preview does.
QCoro::Task<QString> NotesEditorView::getSelectedText()
{
    // Copies: a coroutine's result is moved out of what it names, and these stay kept.
    if (_frozen && !_frozenText.isEmpty()) {
        co_return QString(_frozenText);
    }
    if (_preview) {
        if (!_highlightText.isEmpty()) {
            co_return QString(_highlightText);
        }
        auto asking = previewSelectedText();
        co_return co_await std::move(asking);
    }
    const NoteCursor cursor = _field->noteCursor();
    const int size = int(_field->noteText().size());
    if (cursor.isValid() && cursor.start() < cursor.end()) {
        // Keeps the cursor within the text: 3 to 12 in a text of 8 characters becomes 3 to 8.
        const int start = std::clamp(cursor.start(), 0, size);
        const int end = std::clamp(cursor.end(), 0, size);
        co_return _field->noteText().mid(start, end - start);
    }
    co_return QString();
}

// Gets the preview's selection by way of the clipboard: remember its text, copy, wait, read, put
// the old text back.
QCoro::Task<QString> NotesEditorView::previewSelectedText()
{
    const QPointer<NotesEditorView> self = this;
    const QString before = editorClipboardText();
    _previewView->copy();
    const std::shared_ptr<Clock> clock = _container->read(clockProvider);
    auto waiting = clock->sleep(kEditorCopyWait);
    co_await std::move(waiting);
    const QString copied = editorClipboardText();
    // Runs before the check on the view, because the clipboard belongs to the whole application
    // and has to be restored even when the view is gone.
    if (!before.isEmpty()) {
        QGuiApplication::clipboard()->setText(before);
    }
    if (!self) {
        co_return QString();
    }
    co_return copied;
}

// Also drops a copy that has not been collected yet. The pressed paragraph is not part of this and
// stays highlighted.
void NotesEditorView::releaseSelection()
{
    if (!_frozen && !_pendingCopy && _previewSelection.isEmpty()) {
        return;
    }
    _pendingCopy = false;
    _previewSelection.clear();
    setFrozen(false, std::nullopt, QString());
}

// Ends the freeze once the cursor no longer matches it: with 4 to 9 frozen, a click at 6 releases
// it. A cursor notice that still reports 4 to 9 changes nothing.
void NotesEditorView::onFieldCursorChanged()
{
    if (!_frozen || _preview || !_frozenRange) {
        return;
    }
    const NoteCursor cursor = _field->noteCursor();
    if (!cursor.isValid() || cursor.start() != _frozenRange->first || cursor.end() != _frozenRange->second) {
        releaseSelection();
    }
}

// Blank text or a rectangle without area clears the highlight. Rectangle and text change together,
// so the marked paragraph is the one freezeSelection takes.
void NotesEditorView::onParagraphPressed(const QRectF& rect, const QString& text)
{
    const QString trimmed = text::trim(text);
    if (!trimmed.isEmpty() && rect.width() > 0 && rect.height() > 0) {
        _highlightRect = rect;
        _highlightText = trimmed;
    } else {
        _highlightRect = QRectF();
        _highlightText.clear();
    }
    _previewView->setParagraphHighlight(_highlightRect);
}

} // namespace kestrine
