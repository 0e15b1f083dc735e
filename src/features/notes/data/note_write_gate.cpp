/*
 * Coordinates writes to a note from outside its editors with the holders that have it open, and
 * keeps texts no save has written yet. An outside write tells the holders to begin, enters the
 * restore pause unless the caller has a pass, takes the note's lane, raises the revision, runs the
 * writer and then ends the write for the holders. Kept texts carry serials, so the outcome of a
 * late save touches only the text it was handed. Those waiting for handed-over saves wake when the
 * last one on the way for their note settles.
 */
#include "features/notes/data/note_write_gate.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace kestrine {

// The duty to end the write moves along: the source is left with _open false, so ending it does
// nothing. A plain copy of the flag would leave both objects open.
NoteWriteGate::OutsideWrite::OutsideWrite(OutsideWrite&& other) noexcept
    : _gate(std::exchange(other._gate, {}))
    , _noteId(std::move(other._noteId))
    , _holders(std::move(other._holders))
    , _open(std::exchange(other._open, false))
{
}

NoteWriteGate::OutsideWrite& NoteWriteGate::OutsideWrite::operator=(OutsideWrite&& other) noexcept
{
    // A write this object still has open is ended before its fields are overwritten. That task is
    // not waited for, which works because finish() reads the object only before its first wait.
    if (this != &other) {
        (void)finish();
        _gate = std::exchange(other._gate, {});
        _noteId = std::move(other._noteId);
        _holders = std::move(other._holders);
        _open = std::exchange(other._open, false);
    }
    return *this;
}

QCoro::Task<KeyedAsyncLock::Guard> NoteWriteGate::OutsideWrite::acquire(const RestorePause::Pass& pass) const
{
    // The pass is only proof that the caller entered the pause; it is asserted and not otherwise
    // used.
    Q_ASSERT_X(pass.isActive(), "NoteWriteGate::OutsideWrite::acquire",
        "a note's lane taken without a pass of the restore pause");
    Q_UNUSED(pass);
    return lane();
}

QCoro::Task<KeyedAsyncLock::Guard> NoteWriteGate::OutsideWrite::lane() const
{
    // Without a gate there is no lane, and an empty guard lets the caller await as usual. The
    // lambda captures nothing, so its coroutine may outlive it.
    if (!_gate) {
        return []() -> QCoro::Task<KeyedAsyncLock::Guard> { co_return KeyedAsyncLock::Guard(); }();
    }
    return _gate->_lanes.acquire(_noteId);
}

void NoteWriteGate::OutsideWrite::raise() const
{
    if (_gate) {
        _gate->raise(_noteId);
    }
}

QCoro::Task<> NoteWriteGate::OutsideWrite::finish()
{
    // Clearing the flag first makes a second finish(), or one after finishRemoved(), do nothing.
    if (!std::exchange(_open, false)) {
        co_return;
    }
    // The key is taken out of the map, so it goes to the holders of this write and does not linger
    // for a later one.
    const std::optional<NoteKey> key = _gate && _gate->_handedKeys.contains(_noteId)
        ? std::optional(_gate->_handedKeys.take(_noteId))
        : std::nullopt;
    // Started together, then waited for: the object may be gone by then, so nothing of it is read.
    std::vector<QCoro::Task<>> adoptions;
    for (const QPointer<NoteWriteHolder>& holder : std::as_const(_holders)) {
        if (holder) {
            adoptions.push_back(holder->endOutsideWrite(_noteId, key));
        }
    }
    for (QCoro::Task<>& adopting : adoptions) {
        co_await std::move(adopting);
    }
}

// The ending for a note that is gone: holders are told of the removal instead of being asked to
// take the file up again, and the handed key is discarded. It waits for nothing.
void NoteWriteGate::OutsideWrite::finishRemoved()
{
    if (!std::exchange(_open, false)) {
        return;
    }
    if (_gate) {
        _gate->_handedKeys.remove(_noteId);
        // Nothing typed into a removed note may come back through a later open.
        _gate->_unsaved.remove(_noteId);
    }
    for (const QPointer<NoteWriteHolder>& holder : std::as_const(_holders)) {
        if (holder) {
            holder->noteRemoved(_noteId);
        }
    }
    if (_gate) {
        emit _gate->removed(_noteId);
    }
}

NoteWriteGate::NoteWriteGate(std::shared_ptr<RestorePause> pause, QObject* parent)
    : QObject(parent)
    , _pause(std::move(pause))
{
}

NoteWriteGate::~NoteWriteGate() = default;

void NoteWriteGate::attach(NoteWriteHolder* holder)
{
    if (!_holders.contains(holder)) {
        _holders.append(holder);
    }
}

void NoteWriteGate::detach(NoteWriteHolder* holder)
{
    _holders.removeAll(holder);
}

QCoro::Task<KeyedAsyncLock::Guard> NoteWriteGate::acquire(QString noteId, const RestorePause::Pass& pass)
{
    Q_ASSERT_X(pass.isActive(), "NoteWriteGate::acquire", "a note's lane taken without a pass of the restore pause");
    Q_UNUSED(pass);
    return _lanes.acquire(std::move(noteId));
}

QList<QPointer<NoteWriteHolder>> NoteWriteGate::holdersOf(const QString& noteId) const
{
    QList<QPointer<NoteWriteHolder>> found;
    for (const QPointer<NoteWriteHolder>& holder : _holders) {
        // An empty id matches no holder, not even one whose own held id is empty.
        if (holder && !noteId.isEmpty() && holder->heldNoteId() == noteId) {
            found.append(holder);
        }
    }
    return found;
}

void NoteWriteGate::raise(const QString& noteId)
{
    // Stored before the signal, so a listener that asks for the revision gets the raised one.
    _revisions[noteId] = revision(noteId) + 1;
    emit revised(noteId);
}

QCoro::Task<NoteWriteGate::OutsideWrite> NoteWriteGate::beginOutsideWrite(QString noteId, bool flushEditors)
{
    OutsideWrite write;
    write._gate = this;
    write._noteId = noteId;
    // A snapshot: the holders told of the beginning are the same ones told of the end, whatever
    // attaches or detaches in between.
    write._holders = holdersOf(noteId);
    write._open = true;
    // Every holder stops taking edits before any of them waits for its save.
    std::vector<QCoro::Task<>> flushes;
    for (const QPointer<NoteWriteHolder>& holder : std::as_const(write._holders)) {
        flushes.push_back(holder->beginOutsideWrite(flushEditors));
    }
    for (QCoro::Task<>& flushing : flushes) {
        co_await std::move(flushing);
    }
    co_return write;
}

namespace {

// The failure of a writer, or none.
struct NoteGateFailure {
    std::exception_ptr error;
};

// Runs `writer` holding the note's lane (`lane`, asked for under a pass) and a raised revision
// (raised first: a save prepared before is dropped instead of undoing the write).
QCoro::Task<NoteGateFailure> noteGateRun(QCoro::Task<KeyedAsyncLock::Guard> lane,
    const NoteWriteGate::OutsideWrite& write, NoteWriteGate::Writer writer, std::shared_ptr<RestorePause> pause)
{
    // Held until this coroutine ends, so the lane covers the writer's whole run, its waits
    // included.
    const KeyedAsyncLock::Guard held = co_await std::move(lane);
    write.raise();
    try {
        // The optional lets the task outlive the inner block, so the under-lane mark covers only
        // the start of the writer and is gone before the wait.
        std::optional<QCoro::Task<>> writing;
        {
            // The writer runs under the lane: it must not wait for the pause (checked as it starts).
            const RestorePause::UnderLane underLane = pause->underLane();
            writing.emplace(writer());
        }
        co_await std::move(*writing);
    } catch (...) {
        // Handed back as a value, so runOutside() can first end the write for the holders and then
        // rethrow.
        co_return NoteGateFailure { std::current_exception() };
    }
    co_return NoteGateFailure {};
}

} // namespace

QCoro::Task<> NoteWriteGate::writeFromOutside(QString noteId, Writer writer)
{
    return runOutside(std::move(noteId), std::move(writer), false, false);
}

QCoro::Task<> NoteWriteGate::writeFromOutside(QString noteId, Writer writer, const RestorePause::Pass& pass)
{
    Q_ASSERT_X(pass.isActive(), "NoteWriteGate::writeFromOutside", "handed a pass that no longer counts");
    Q_UNUSED(pass);
    return runOutside(std::move(noteId), std::move(writer), false, true);
}

QCoro::Task<> NoteWriteGate::removeFromOutside(QString noteId, Writer remover)
{
    return runOutside(std::move(noteId), std::move(remover), true, false);
}

QCoro::Task<> NoteWriteGate::removeFromOutside(QString noteId, Writer remover, const RestorePause::Pass& pass)
{
    Q_ASSERT_X(pass.isActive(), "NoteWriteGate::removeFromOutside", "handed a pass that no longer counts");
    Q_UNUSED(pass);
    return runOutside(std::move(noteId), std::move(remover), true, true);
}

QCoro::Task<> NoteWriteGate::runOutside(QString noteId, Writer writer, bool removal, bool underCallersPass)
{
    // Copied before the first wait; after it this function works through its locals and reads no
    // member of the gate.
    const std::shared_ptr<RestorePause> pause = _pause;
    // The editors save before the pause is entered (their saves enter it themselves); under the
    // caller's pass, and for a removal, they do not save at all.
    auto beginning = beginOutsideWrite(noteId, !removal && !underCallersPass);
    OutsideWrite write = co_await std::move(beginning);
    std::exception_ptr failure;
    {
        // A pass entered here ends with this block, before the holders are told that the write is
        // over.
        std::optional<RestorePause::Pass> pass;
        if (!underCallersPass) {
            auto entering = pause->enter();
            pass.emplace(co_await std::move(entering));
        }
        auto running = noteGateRun(pass ? write.acquire(*pass) : write.lane(), write, std::move(writer), pause);
        failure = (co_await std::move(running)).error;
    }
    // A failed removal goes on to finish() instead, so the holders are released as after an
    // ordinary write and are not told that the note is gone.
    if (removal && !failure) {
        write.finishRemoved();
        co_return;
    }
    if (underCallersPass) {
        // Not waited for under the caller's pass: an editor takes the file up after its saves in flight.
        (void)write.finish();
    } else {
        auto finishing = write.finish();
        co_await std::move(finishing);
    }
    // Thrown last, since the holders have to be released after a failed write as well.
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// A note can appear more than once, from its kept text and from each holder with unwritten text,
// hence a list of pairs and not a map.
std::vector<std::pair<QString, NoteUnsavedText>> NoteWriteGate::unwrittenTexts() const
{
    std::vector<std::pair<QString, NoteUnsavedText>> texts;
    for (auto it = _unsaved.cbegin(); it != _unsaved.cend(); ++it) {
        texts.emplace_back(it.key(), it.value().text);
    }
    for (const QPointer<NoteWriteHolder>& holder : _holders) {
        if (!holder) {
            continue;
        }
        const QString noteId = holder->heldNoteId();
        if (std::optional<NoteUnsavedText> text = holder->unwrittenText(); text && !noteId.isEmpty()) {
            texts.emplace_back(noteId, std::move(*text));
        }
    }
    return texts;
}

bool NoteWriteGate::hasFailedSaves() const
{
    const auto texts = unwrittenTexts();
    // A text with an empty error is merely not written yet and does not count as failed.
    return std::any_of(texts.begin(), texts.end(), [](const auto& entry) { return !entry.second.error.isEmpty(); });
}

// For a note that is already gone: the write is put together by hand, with no lane, no pass and no
// begin call to the holders, and ends before this returns. The revision is raised before the
// removal is announced.
void NoteWriteGate::announceGone(const QString& noteId)
{
    OutsideWrite write;
    write._gate = this;
    write._noteId = noteId;
    write._holders = holdersOf(noteId);
    write._open = true;
    raise(noteId);
    write.finishRemoved();
}

std::optional<NoteUnsavedText> NoteWriteGate::takeUnsaved(const QString& noteId)
{
    if (!_unsaved.contains(noteId)) {
        return std::nullopt;
    }
    return _unsaved.take(noteId).text;
}

void NoteWriteGate::keepUnsaved(const QString& noteId, NoteUnsavedText unsaved)
{
    _unsaved.insert(noteId, Kept { std::move(unsaved), ++_lastSerial });
}

std::optional<NoteWriteGate::Kept> NoteWriteGate::kept(const QString& noteId) const
{
    const auto found = _unsaved.constFind(noteId);
    return found == _unsaved.cend() ? std::nullopt : std::optional(*found);
}

void NoteWriteGate::dropKept(const QString& noteId, quint64 serial)
{
    // With a text kept under serial 7 and then replaced under 8, a call for 7 leaves the newer
    // text in place.
    const auto found = _unsaved.constFind(noteId);
    if (found != _unsaved.cend() && found->serial == serial) {
        _unsaved.erase(found);
    }
}

std::shared_ptr<NoteWriteGate::HandOver> NoteWriteGate::handOver(
    const QString& noteId, NoteUnsavedText text, quint64 visit)
{
    // The hand-over remembers the serial given here, which tells it later whether its text is
    // still the kept one. The count raised next comes down again in settle().
    _unsaved.insert(noteId, Kept { std::move(text), ++_lastSerial, visit });
    ++_onTheWay[noteId];
    return std::make_shared<HandOver>(this, noteId, _lastSerial);
}

void NoteWriteGate::advanceKeptBase(const QString& noteId, quint64 visit, const QString& written)
{
    const auto found = _unsaved.find(noteId);
    // A visit of 0 matches nothing, not even a kept text whose visit is 0. Only the base changes;
    // the serial stays, so the hand-over still recognises its text.
    if (visit != 0 && found != _unsaved.end() && found->visit == visit) {
        found->text.base = written;
    }
}

bool NoteWriteGate::HandOver::isKept() const
{
    if (!_gate) {
        return false;
    }
    const auto found = _gate->_unsaved.constFind(_noteId);
    return found != _gate->_unsaved.cend() && found->serial == _serial;
}

std::optional<NoteUnsavedText> NoteWriteGate::HandOver::keptText() const
{
    return isKept() ? std::optional(_gate->_unsaved.value(_noteId).text) : std::nullopt;
}

void NoteWriteGate::HandOver::settle(const std::optional<QString>& error, bool written)
{
    // Only the first call counts, as a second one would lower the note's count twice.
    if (std::exchange(_settled, true) || !_gate) {
        return;
    }
    NoteWriteGate& gate = *_gate;
    // Written text is dropped and an error is recorded on it; with neither it stays as it is. A
    // text that was replaced meanwhile is left alone, yet the count below still goes down.
    if (isKept()) {
        if (written) {
            gate._unsaved.remove(_noteId);
        } else if (error) {
            gate._unsaved[_noteId].text.error = *error;
        }
    }
    // With two saves on the way, the first to settle brings the count to 1 and returns; the second
    // brings it to 0 and wakes the waiters.
    if (--gate._onTheWay[_noteId] > 0) {
        return;
    }
    // The entry must go at 0, because the waiting methods test whether the note is in the map, not
    // its count.
    gate._onTheWay.remove(_noteId);
    // Resumed from the event loop, never inside the save that settles.
    for (Completion<>& waiter : gate._settledWaiters.take(_noteId)) {
        waiter.completeFrom(&gate, [](Completion<>& done) { done.complete(); });
    }
}

QCoro::Task<> NoteWriteGate::handedOverSettled(QString noteId)
{
    if (!_onTheWay.contains(noteId)) {
        co_return;
    }
    Completion<> settled;
    _settledWaiters[noteId].push_back(settled);
    co_await settled;
}

QCoro::Task<> NoteWriteGate::allHandedOverSettled()
{
    const QPointer<NoteWriteGate> self = this;
    // One note is waited for at a time, and the map is looked at afresh each round, so hand-overs
    // added during a wait are covered. The gate may be destroyed meanwhile, so `self` is tested
    // before the map is read.
    while (self && !_onTheWay.isEmpty()) {
        auto waiting = handedOverSettled(_onTheWay.begin().key());
        co_await std::move(waiting);
    }
}

void NoteWriteGate::dropUnwritten()
{
    // Saves still on the way keep their count: their settle() finds no kept text and only wakes
    // the waiters.
    _unsaved.clear();
    for (const QPointer<NoteWriteHolder>& holder : std::as_const(_holders)) {
        if (holder) {
            holder->dropUnwritten();
        }
    }
}

} // namespace kestrine
