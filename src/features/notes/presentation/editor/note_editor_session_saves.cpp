// The editor session's saves, each bound to its note and text, and the pushes after them.
#include "features/notes/presentation/editor/note_editor_session.h"

#include "features/notes/presentation/editor/note_editor_session_parts.h"
namespace kestrine {

NoteEditorSession::Finish NoteEditorSession::takeFinish()
{
    Finish finish;
    if (_noteId.isEmpty() || _loading || _loadError || _gone) {
        _dirty = false;
        _saveDeadline.cancel();
        _pushDeadline.cancel();
        return finish;
    }
    // A text the file may not hold yet (a save pending, failed, or still on its way) goes to the gate
    // now, in this turn: whoever opens the note next gets it, and so does the recovery folder.
    if (_dirty || _saveError || (!_locked && _content != _base)) {
        finish.save = saveRequest();
        finish.save->handedOver
            = _gate->handOver(_noteId, NoteUnsavedText { _content, _base, _key, QString() }, _visit);
    }
    finish.noteId = _noteId;
    finish.dropRecovery = _recoveryToRemove;
    finish.content = noteSaveText(_content, _key);
    finish.push = true;
    finish.typedBy = _typedBy;
    _dirty = false;
    _saveDeadline.cancel();
    _pushDeadline.cancel();
    return finish;
}

void NoteEditorSession::finishDetached(Finish finish, QPointer<NoteEditorSession> warn)
{
    if (!finish.save && !finish.push) {
        return;
    }
    finishNote(_saveChain, _container, std::move(finish), std::move(warn));
}

QCoro::Task<> NoteEditorSession::finishNote(std::shared_ptr<KeyedAsyncLock> chain,
    QPointer<ProviderContainer> container, Finish finish, QPointer<NoteEditorSession> warn)
{
    std::optional<QString> written;
    if (finish.save) {
        // The request goes with the save: the push below may wait on the network for long, and
        // nothing of the hand-over may wait with it.
        NoteSaveRequest request = std::move(*finish.save);
        finish.save.reset();
        NoteSaveOutcome outcome;
        {
            auto saving = runSave(chain, container, std::move(request), warn, true);
            outcome = co_await std::move(saving);
        }
        if (outcome.kind == NoteSaveOutcome::Kind::Failed) {
            // The note is not shown any more; its text waits with the gate for the next open.
            if (warn) {
                emit warn->leftUnwritten(finish.noteId);
            }
            co_return;
        }
        if (outcome.kind == NoteSaveOutcome::Kind::Written) {
            written = outcome.written;
            if (finish.dropRecovery) {
                noteSessionDropRecovery(container, finish.noteId);
            }
        }
    }
    if (finish.push) {
        auto pushing = pushNoteToService(container, finish.noteId, written.value_or(finish.content), finish.typedBy);
        co_await std::move(pushing);
    }
}

bool NoteEditorSession::edit(const QString& text)
{
    // Nothing is taken under the key of a learner who no longer uses the application (the note
    // shows locked once the screen hears of the change).
    if (_locked || _loading || _loadError || _noteId.isEmpty() || isHeldOutside() || _gone || !keyHolds()) {
        return false;
    }
    _content = text;
    scheduleSave();
    return true;
}

void NoteEditorSession::scheduleSave()
{
    _dirty = true;
    _typedBy = _learner;
    _saveDeadline.start(kSaveDelay, [this] { onSaveDue(); });
}

NoteSaveRequest NoteEditorSession::saveRequest() const
{
    return NoteSaveRequest { .noteId = _noteId,
        .folderId = _folderId,
        .text = _content,
        .encryption = _key,
        .revision = _revision,
        .base = _base,
        .visit = _visit,
        .typedBy = _typedBy };
}

void NoteEditorSession::onSaveDue()
{
    if (!_dirty || _gone) {
        return;
    }
    _dirty = false;
    startSave(saveRequest());
}

void NoteEditorSession::startSave(NoteSaveRequest request)
{
    runSave(_saveChain, _container, std::move(request), this);
}

QCoro::Task<NoteSaveOutcome> NoteEditorSession::runSave(std::shared_ptr<KeyedAsyncLock> chain,
    QPointer<ProviderContainer> container, NoteSaveRequest request, QPointer<NoteEditorSession> session, bool leaving)
{
    auto acquiring = chain->acquire(kNoteSessionChain);
    KeyedAsyncLock::Guard turn = co_await std::move(acquiring);
    auto writing = writeNoteSave(container, request);
    NoteSaveOutcome outcome = co_await std::move(writing);
    // Once the session left the visit this save was made in, the save made on leaving (handed over
    // to the gate) carries the newest text, so this one's end concerns nobody.
    const bool current = !leaving && session && session->_visit == request.visit && session->_noteId == request.noteId;
    if (outcome.kind == NoteSaveOutcome::Kind::Written && current) {
        session->onSaved(request, outcome.written);
    } else if (outcome.kind == NoteSaveOutcome::Kind::Failed && current && !session->_gone) {
        session->onSaveFailed(request, outcome.error);
    }
    co_return outcome;
}

void NoteEditorSession::onSaved(const NoteSaveRequest& request, const QString& written)
{
    if (request.noteId != _noteId || _gone) {
        return;
    }
    if (_recoveryToRemove) {
        _recoveryToRemove = false;
        noteSessionDropRecovery(_container, _noteId);
    }
    if (request.revision == _revision) {
        _base = request.text;
    }
    if (_saveError && request.text == _content) {
        setState([this] { _saveError.reset(); });
    }
    // Due whoever is signed in then: the push goes to the note's account (see pushNoteToService).
    _pushContent = written;
    _pushTypedBy = request.typedBy;
    _pushDeadline.start(kPushDelay, [this] { onPushDue(); });
}

void NoteEditorSession::onSaveFailed(const NoteSaveRequest& request, const QString& error)
{
    qCDebug(lcNoteSession) << "save failed; the text stays pending";
    setState([&] {
        _saveError = error;
        // The text stays pending: the next save trigger, a switch or the session's end write it.
        if (request.revision == _revision) {
            _dirty = true;
        }
    });
}

void NoteEditorSession::onPushDue()
{
    pushNoteToService(_container, _noteId, _pushContent, _pushTypedBy);
}

QCoro::Task<> NoteEditorSession::saveNow()
{
    if (_noteId.isEmpty() || _loading || _loadError || _gone) {
        co_return;
    }
    _dirty = false;
    _saveDeadline.cancel();
    auto saving = runSave(_saveChain, _container, saveRequest(), this);
    co_await std::move(saving);
}

QCoro::Task<> NoteEditorSession::flushSave()
{
    if (_dirty) {
        auto saving = saveNow();
        co_await std::move(saving);
        co_return;
    }
    // Waits for the saves in flight.
    std::shared_ptr<KeyedAsyncLock> chain = _saveChain;
    auto acquiring = chain->acquire(kNoteSessionChain);
    KeyedAsyncLock::Guard turn = co_await std::move(acquiring);
}

QCoro::Task<> NoteEditorSession::syncToCloud()
{
    const QPointer<NoteEditorSession> self = this;
    auto saving = saveNow();
    co_await std::move(saving);
    if (!self) {
        co_return;
    }
    _pushDeadline.cancel();
    if (!usesService() || _loading || _loadError || _gone) {
        co_return;
    }
    auto pushing = pushNoteToService(_container, _noteId, noteSaveText(_content, _key), _typedBy);
    co_await std::move(pushing);
}
} // namespace kestrine
