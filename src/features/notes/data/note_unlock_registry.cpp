/*
 * Holds passwords and salts by note id and drops a password once its unlock has lasted kValidMs.
 * Expiry has two triggers that share purgeState(): validPassword() purges before it looks, and
 * each remember() starts a timer coroutine. The timers hold the state only weakly, so they neither
 * keep it alive nor touch it after the registry is gone.
 */
#include "features/notes/data/note_unlock_registry.h"

#include "core/async/clock.h"

#include <qcoro/qcorotask.h>

namespace kestrine {

namespace {

// Drops the note's password once its unlock has run out, unless a later unlock replaced it.
void noteUnlockWipe(QString& password)
{
    password.fill(QChar(0));
    password.clear();
}

} // namespace

// Drops the passwords whose unlock has run out once the time of this one has come.
QCoro::Task<> NoteUnlockRegistry::noteUnlockExpire(
    std::shared_ptr<Clock> clock, std::weak_ptr<State> state, std::chrono::milliseconds delay)
{
    auto sleeping = clock->sleep(delay);
    co_await std::move(sleeping);
    // A note unlocked again meanwhile is kept, as purgeState() goes by the entry's latest time:
    // unlocked at minute 0 and again at minute 10, it outlives the first timer at 30 and goes with
    // the second at 40.
    if (const std::shared_ptr<State> alive = state.lock()) {
        purgeState(*alive, clock->nowMs());
    }
}

NoteUnlockRegistry::NoteUnlockRegistry(std::shared_ptr<Clock> clock)
    : _clock(std::move(clock))
{
}

NoteUnlockRegistry::~NoteUnlockRegistry()
{
    clear();
}

void NoteUnlockRegistry::remember(const QString& noteId, const QString& password, const QByteArray& salt)
{
    const qint64 now = _clock->nowMs();
    Entry& entry = _state->entries[noteId];
    noteUnlockWipe(entry.password);
    entry.password = password;
    entry.salt = salt;
    entry.unlockedAtMs = now;
    scheduleExpiry(now);
}

void NoteUnlockRegistry::rememberSalt(const QString& noteId, const QByteArray& salt)
{
    // A new id gets an entry without an unlock time, which validPassword() does not count and
    // purgeState() does not remove.
    _state->entries[noteId].salt = salt;
}

std::optional<QString> NoteUnlockRegistry::validPassword(const QString& noteId)
{
    purgeExpired();
    const auto it = _state->entries.constFind(noteId);
    if (it == _state->entries.constEnd() || !it->unlockedAtMs) {
        return std::nullopt;
    }
    return it->password;
}

bool NoteUnlockRegistry::isValid(const QString& noteId)
{
    return validPassword(noteId).has_value();
}

std::optional<QByteArray> NoteUnlockRegistry::salt(const QString& noteId) const
{
    // No purge and no look at the time, so an entry made by rememberSalt() alone answers too.
    const auto it = _state->entries.constFind(noteId);
    return it == _state->entries.constEnd() ? std::nullopt : std::optional<QByteArray>(it->salt);
}

void NoteUnlockRegistry::forget(const QString& noteId)
{
    auto it = _state->entries.find(noteId);
    if (it != _state->entries.end()) {
        noteUnlockWipe(it->password);
        _state->entries.erase(it);
    }
}

void NoteUnlockRegistry::clear()
{
    for (Entry& entry : _state->entries) {
        noteUnlockWipe(entry.password);
    }
    _state->entries.clear();
}

int NoteUnlockRegistry::size() const
{
    return int(_state->entries.size());
}

void NoteUnlockRegistry::purgeExpired()
{
    purgeState(*_state, _clock->nowMs());
}

void NoteUnlockRegistry::purgeState(State& state, qint64 nowMs)
{
    for (auto it = state.entries.begin(); it != state.entries.end();) {
        // At 1799999 ms the unlock still counts; at 1800000 it is removed.
        if (it->unlockedAtMs && nowMs - *it->unlockedAtMs >= kValidMs) {
            noteUnlockWipe(it->password);
            it = state.entries.erase(it);
        } else {
            ++it;
        }
    }
}

void NoteUnlockRegistry::scheduleExpiry(qint64 unlockedAtMs)
{
    // The clock is read again, so time spent since the unlock shortens the delay, and the lower
    // bound of 0 keeps it from going negative.
    const qint64 due = unlockedAtMs + kValidMs - _clock->nowMs();
    noteUnlockExpire(_clock, _state, std::chrono::milliseconds(std::max<qint64>(0, due)));
}

} // namespace kestrine
