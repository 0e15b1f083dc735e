// The editor session's side of the note write gate: writes from outside, and a note removed.
#include "features/notes/presentation/editor/note_editor_session.h"

#include "features/notes/data/note_crypto.h"
#include "features/notes/domain/note_edit_operations.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/editor/note_editor_session_parts.h"

namespace kestrine {

QCoro::Task<> NoteEditorSession::applyOutsideWrite(std::function<QCoro::Task<>()> writer)
{
    auto writing = writeNoteFromOutside(_container, _noteId, std::move(writer));
    co_await std::move(writing);
}

QString NoteEditorSession::heldNoteId() const
{
    return _gone ? QString() : _noteId;
}

QCoro::Task<> NoteEditorSession::beginOutsideWrite(bool flush)
{
    setState([this] { ++_outside; });
    if (flush) {
        auto flushing = flushSave();
        co_await std::move(flushing);
    }
}

QCoro::Task<> NoteEditorSession::endOutsideWrite(QString noteId, std::optional<NoteKey> key)
{
    if (noteId != _noteId || _outside == 0) {
        co_return;
    }
    auto adopting = adopt(std::move(noteId), std::move(key));
    co_await std::move(adopting);
}

QCoro::Task<> NoteEditorSession::adopt(QString noteId, std::optional<NoteKey> handed)
{
    const QPointer<NoteEditorSession> self = this;
    const QPointer<ProviderContainer> container = _container;
    const std::shared_ptr<NoteWriteGate> gate = _gate;
    // Saves still in flight end first (written, or dropped as stale).
    {
        std::shared_ptr<KeyedAsyncLock> chain = _saveChain;
        auto waiting = chain->acquire(kNoteSessionChain);
        KeyedAsyncLock::Guard turn = co_await std::move(waiting);
    }
    bool exists = false;
    QString raw;
    qint64 revision = 0;
    bool failed = false;
    if (!container) {
        co_return;
    }
    // As for a load: a key opens the note only for the visit's learner, while they hold the session.
    const AccountGuard opener = _learner;
    try {
        auto opening = container->future(localNoteFileStoreInitProvider);
        const LocalNoteFileStore store = co_await std::move(opening);
        auto acquiring = gate->acquireToRead(noteId);
        KeyedAsyncLock::Guard lane = co_await std::move(acquiring);
        revision = gate->revision(noteId);
        auto checking = store.exists(noteId);
        exists = co_await std::move(checking);
        if (exists) {
            auto reading = store.read(noteId);
            raw = (co_await std::move(reading)).value_or(QString());
        }
    } catch (...) {
        failed = true;
    }
    std::optional<QString> plain;
    std::optional<NoteKey> key;
    if (exists && !failed && NoteCrypto::isEncrypted(raw) && self) {
        if (auto opened = noteSessionOpenWith(raw, { handed, _keyHolder.holds() ? _key : std::nullopt })) {
            plain = std::move(opened->first);
            key = std::move(opened->second);
        } else {
            auto opening = noteSessionOpenFromRegistry(container, noteId, raw);
            if (auto fromRegistry = co_await std::move(opening)) {
                plain = std::move(fromRegistry->first);
                key = std::move(fromRegistry->second);
            }
        }
    } else if (exists && !failed) {
        plain = raw;
    }
    if (!self || noteId != _noteId || _outside == 0) {
        co_return;
    }
    if (key && !opener.holds()) {
        plain.reset();
        key.reset();
    }
    --_outside;
    if (failed) {
        reload();
        co_return;
    }
    if (!exists) {
        closeGone();
        co_return;
    }
    applyAdopted(raw, revision, plain, std::move(key), opener);
}

void NoteEditorSession::applyAdopted(const QString& raw, qint64 revision, const std::optional<QString>& plain,
    std::optional<NoteKey> key, const AccountGuard& opener)
{
    const bool wasLocked = _locked;
    _revision = revision;
    if (!plain) {
        // Locked by a write this editor holds no key for: it shows the note locked. What was typed
        // and not saved yet waits with the gate and is merged into the note once it is unlocked.
        if (!wasLocked && _content != _base) {
            _gate->keepUnsaved(_noteId, NoteUnsavedText { _content, _base, _key, QString() });
        }
        _content = raw;
        _base = raw;
        _locked = true;
        _key.reset();
        _keyHolder = AccountGuard();
        _dirty = false;
        _saveDeadline.cancel();
        emit contentAdopted(true);
        emit stateChanged();
        return;
    }
    const bool unsaved = !wasLocked && _content != _base;
    const QString next = unsaved ? noteMergeTexts(_base, _content, *plain) : *plain;
    _base = *plain;
    _key = std::move(key);
    _keyHolder = opener;
    _locked = false;
    if (wasLocked || next != _content) {
        _content = next;
        emit contentAdopted(wasLocked);
    }
    if (next != *plain) {
        scheduleSave();
    }
    if (wasLocked) {
        takeUpUnsaved();
    }
    emit stateChanged();
}

std::optional<NoteUnsavedText> NoteEditorSession::unwrittenText() const
{
    // A save still on its way counts too: the program may end before it lands.
    if (_noteId.isEmpty() || _loading || _loadError || _gone || _locked
        || (!_dirty && !_saveError && _content == _base)) {
        return std::nullopt;
    }
    return NoteUnsavedText { _content, _base, _key, _saveError.value_or(QString()) };
}

void NoteEditorSession::dropUnwritten()
{
    // What the field shows stays on screen, but nothing of it is written on the way out any more.
    setState([this] {
        _dirty = false;
        _saveError.reset();
        _saveDeadline.cancel();
        _base = _content;
    });
}

QCoro::Task<> NoteEditorSession::writeNow()
{
    auto flushing = flushSave();
    co_await std::move(flushing);
}

void NoteEditorSession::noteRemoved(const QString& noteId)
{
    if (noteId != _noteId || _gone) {
        return;
    }
    _gone = true;
    _outside = 0;
    _dirty = false;
    _saveError.reset();
    _saveDeadline.cancel();
    _pushDeadline.cancel();
    _loads.cancelAll();
    _loading = false;
    emit stateChanged();
    emit noteClosed();
}

void NoteEditorSession::closeGone()
{
    if (!_gone && !_noteId.isEmpty()) {
        _gate->announceGone(_noteId);
    }
}
} // namespace kestrine
