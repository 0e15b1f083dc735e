#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>
#include <optional>

namespace kestrine {

class Clock;

// The unlocks of encrypted notes for the run, in memory only: per note id the password entered in
// the password dialog, the salt of the note's envelope and the time of the unlock. An unlock counts
// for 30 minutes to the millisecond (at exactly 30 minutes it has run out); a password is dropped as
// soon as its time runs out or the session changes, and is never logged.
class NoteUnlockRegistry final {
public:
    static constexpr qint64 kValidMs = 30 * 60 * 1000;

    explicit NoteUnlockRegistry(std::shared_ptr<Clock> clock);
    ~NoteUnlockRegistry();
    NoteUnlockRegistry(const NoteUnlockRegistry&) = delete;
    NoteUnlockRegistry& operator=(const NoteUnlockRegistry&) = delete;

    // An unlock through the password dialog, now.
    void remember(const QString& noteId, const QString& password, const QByteArray& salt);
    // The salt of the note's envelope, as an automatic decryption found it.
    void rememberSalt(const QString& noteId, const QByteArray& salt);
    // The password while the unlock counts; an unlock that ran out is forgotten here.
    std::optional<QString> validPassword(const QString& noteId);
    bool isValid(const QString& noteId);
    std::optional<QByteArray> salt(const QString& noteId) const;
    void forget(const QString& noteId);
    // Forgets every unlock (the session changed).
    void clear();
    int size() const;

private:
    struct Entry {
        QString password;
        QByteArray salt;
        std::optional<qint64> unlockedAtMs;
    };
    struct State {
        QHash<QString, Entry> entries;
    };
    void purgeExpired();
    static void purgeState(State& state, qint64 nowMs);
    void scheduleExpiry(qint64 unlockedAtMs);
    static QCoro::Task<> noteUnlockExpire(
        std::shared_ptr<Clock> clock, std::weak_ptr<State> state, std::chrono::milliseconds delay);

    std::shared_ptr<Clock> _clock;
    std::shared_ptr<State> _state = std::make_shared<State>();
};

} // namespace kestrine
