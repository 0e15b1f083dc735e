#pragma once

#include "core/async/completion.h"
#include "core/async/keyed_async_lock.h"
#include "core/storage/restore_pause.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kestrine {

// The key of a note an editor decrypted, and its envelope's salt: editors keep these (never the
// password) to encrypt each save again.
struct NoteKey {
    QByteArray key;
    QByteArray salt;
};

// A text an editor could not write to its note (the file could not be written, or it came locked
// under a key the editor lacks). The gate keeps it until the note is opened again (or unlocked), so
// neither a failed save nor a lock from outside loses what was typed.
struct NoteUnsavedText {
    // The plain text typed, and the plain text the note held when it was loaded.
    QString text;
    QString base;
    std::optional<NoteKey> key;
    // The failure's sentence; empty when nothing failed (the note came locked).
    QString error;
};

// An open editor of a note, as the gate sees it: it writes its pending save before an outside
// write, takes no edits while the write runs, and takes up what the write left in the file.
class NoteWriteHolder : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoteWriteHolder)

public:
    using QObject::QObject;

    // The note shown; empty when none.
    virtual QString heldNoteId() const = 0;
    // Stops taking edits until `endOutsideWrite`; with `flush`, writes the pending save first.
    virtual QCoro::Task<> beginOutsideWrite(bool flush) = 0;
    // Takes up the file of `noteId` as the write left it (and takes edits again); `key` is the key
    // of a lock made by the write. A holder that shows another note by now ignores it.
    virtual QCoro::Task<> endOutsideWrite(QString noteId, std::optional<NoteKey> key) = 0;
    // The file of `noteId` was removed: the editor closes the note without saving anything.
    virtual void noteRemoved(const QString& noteId) = 0;
    // What the editor holds that its file does not (a save still to come, or one that failed; a
    // failed one carries its sentence in `error`); none when the file holds everything.
    virtual std::optional<NoteUnsavedText> unwrittenText() const { return std::nullopt; }
    // Writes what the editor holds now, and ends when that save has ended.
    virtual QCoro::Task<> writeNow() { co_return; }
    // The learner chose to go without what the editor holds: it has nothing left to write.
    virtual void dropUnwritten() { }
};

// Orders the writes of one note file. Every writer takes the note's lane, and takes it under a pass
// of the restore pause entered first (a lane is never held while waiting for the pause, so a restore
// that waits for the writers never waits on a lane); an outside write (the title edit, lock, unlock,
// a capture, an import, the pull, a removal) also raises the note's revision. An editor remembers the
// revision it loaded and writes its text only while the revision is still that one, so a save
// prepared before an outside write is never written after it. The open editors of a note (the
// holders) write their pending saves before an outside write and take up the new file afterwards, so
// an outside write neither loses what was typed nor gets undone by it.
class NoteWriteGate final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoteWriteGate)

public:
    using Writer = std::function<QCoro::Task<>()>;

    // One outside write of one note, in steps, for writers that decide inside other work whether
    // they write (a capture decides inside its transaction). Made by `beginOutsideWrite`; the open
    // editors take up the file when it finishes (at the latest when it is destroyed).
    class OutsideWrite final {
    public:
        OutsideWrite() = default;
        OutsideWrite(OutsideWrite&& other) noexcept;
        OutsideWrite& operator=(OutsideWrite&& other) noexcept;
        OutsideWrite(const OutsideWrite&) = delete;
        OutsideWrite& operator=(const OutsideWrite&) = delete;
        // Lets the editors take up the file without waiting for them.
        ~OutsideWrite() { (void)finish(); }

        const QString& noteId() const { return _noteId; }
        // The note's lane, under the caller's pass; whoever writes the file while holding it calls
        // `raise` first.
        QCoro::Task<KeyedAsyncLock::Guard> acquire(const RestorePause::Pass& pass) const;
        void raise() const;
        // The editors take up the file (once); ends when they have.
        QCoro::Task<> finish();
        // The file is gone: the editors close the note unsaved (once).
        void finishRemoved();

    private:
        friend class NoteWriteGate;
        // The lane, for the gate once it checked the pass it runs under.
        QCoro::Task<KeyedAsyncLock::Guard> lane() const;

        QPointer<NoteWriteGate> _gate;
        QString _noteId;
        QList<QPointer<NoteWriteHolder>> _holders;
        bool _open = false;
    };

    // A text of a note that its editor left before the text was in the file. From the moment it is
    // handed over the gate keeps it (among `unwrittenTexts`), and a load of the note waits until the
    // save that carries it has ended; whoever takes it up first (that save, a reopened editor, a lock
    // that merges it in) writes it, and nobody after. Left unsettled, it stays kept.
    class HandOver final {
    public:
        HandOver(QPointer<NoteWriteGate> gate, QString noteId, quint64 serial)
            : _gate(std::move(gate))
            , _noteId(std::move(noteId))
            , _serial(serial)
        {
        }
        ~HandOver() { settle(std::nullopt, false); }
        Q_DISABLE_COPY_MOVE(HandOver)

        // Whether the gate still keeps this text for the note (nobody took it up, nothing newer came),
        // and the text as it keeps it (its base moved on by the saves of its visit that landed).
        bool isKept() const;
        std::optional<NoteUnsavedText> keptText() const;
        // It is in the file now: the gate lets go of it.
        void written() { settle(std::nullopt, true); }
        // It could not be written: it stays kept, with the failure's sentence.
        void failed(const QString& error) { settle(error, false); }
        // It could not be written for now (the note came locked under another key): it stays kept.
        void keep() { settle(std::nullopt, false); }

    private:
        void settle(const std::optional<QString>& error, bool written);

        QPointer<NoteWriteGate> _gate;
        QString _noteId;
        quint64 _serial;
        bool _settled = false;
    };

    // A kept text, the serial that names it, and the editor visit it was left by (0: none).
    struct Kept {
        NoteUnsavedText text;
        quint64 serial = 0;
        quint64 visit = 0;
    };

    // `pause` is the restore pause its writers enter.
    explicit NoteWriteGate(std::shared_ptr<RestorePause> pause, QObject* parent = nullptr);
    ~NoteWriteGate() override;

    const std::shared_ptr<RestorePause>& restorePause() const { return _pause; }
    qint64 revision(const QString& noteId) const { return _revisions.value(noteId, 0); }
    // The note's lane for a writer, under the pass it entered the pause with.
    QCoro::Task<KeyedAsyncLock::Guard> acquire(QString noteId, const RestorePause::Pass& pass);
    // The note's lane for a reader that only looks at the file and its revision while it holds it
    // (it waits for nothing else meanwhile, so it needs no pass).
    QCoro::Task<KeyedAsyncLock::Guard> acquireToRead(QString noteId) { return _lanes.acquire(std::move(noteId)); }
    // How many writers and readers wait for the note's lane (tests).
    size_t laneWaiters(const QString& noteId) const { return _lanes.waiting(noteId); }

    void attach(NoteWriteHolder* holder);
    void detach(NoteWriteHolder* holder);

    // Starts an outside write: the open editors of the note stop taking edits and, with
    // `flushEditors`, write their pending saves. A caller that holds a restore-pause pass passes
    // false (a save enters the pause, which a restore may keep closed until that pass is let go);
    // the editors then merge what they hold into the new file.
    QCoro::Task<OutsideWrite> beginOutsideWrite(QString noteId, bool flushEditors = true);
    // The whole outside write: begins (the editors save first), enters the restore pause, runs
    // `writer` holding the note's lane under a raised revision, lets go of both and finishes; it ends
    // when the open editors have taken up the file. The writer's failure passes on after that. The
    // writer must not enter the pause itself.
    QCoro::Task<> writeFromOutside(QString noteId, Writer writer);
    // The same for a caller that already holds a pass: the editors merge what they hold instead of
    // saving first, and they take up the file after this has ended (waiting for them under the pass
    // could wait for a save that waits for the pause).
    QCoro::Task<> writeFromOutside(QString noteId, Writer writer, const RestorePause::Pass& pass);
    // Removes the note's file with `remover` as an outside write that saves nothing pending: the
    // open editors close the note unsaved and `removed` is announced. When the remover fails, the
    // editors take up the file as it is and the failure passes on. Enters the pause itself, or runs
    // under the caller's pass.
    QCoro::Task<> removeFromOutside(QString noteId, Writer remover);
    QCoro::Task<> removeFromOutside(QString noteId, Writer remover, const RestorePause::Pass& pass);

    // For a writer while it runs: the key the note is now locked under, so an editor that shows the
    // note keeps showing it (and saves it encrypted) instead of locking the learner out.
    void handOverKey(const QString& noteId, NoteKey key) { _handedKeys.insert(noteId, std::move(key)); }
    // A note whose file is found gone (after a restore): its editors close it, `removed` is announced.
    void announceGone(const QString& noteId);

    // The text of a failed save, kept until the note is opened again (the latest one per note).
    void keepUnsaved(const QString& noteId, NoteUnsavedText unsaved);
    std::optional<NoteUnsavedText> takeUnsaved(const QString& noteId);
    bool hasUnsaved(const QString& noteId) const { return _unsaved.contains(noteId); }
    // The note's kept text, for a writer that merges it into the file under the note's lane and then
    // lets go of it (`dropKept`, only when it is still that one).
    std::optional<Kept> kept(const QString& noteId) const;
    void dropKept(const QString& noteId, quint64 serial);
    // Names one visit of an editor to a note, for its saves and its hand-over.
    quint64 newVisit() { return ++_lastVisit; }
    // The editor leaves the note with `text` not yet in its file: the gate keeps it from now on (the
    // newest text of the note), until the save that carries it settles the hand-over. `visit` is the
    // visit it was typed in.
    std::shared_ptr<HandOver> handOver(const QString& noteId, NoteUnsavedText text, quint64 visit);
    // A save of `visit` wrote `written` (plain) at the revision it was made for, under the note's
    // lane: the text that visit left with the gate came from it, so its base is now that text. A
    // merge of the kept text (with a write from outside, by a lock, or when the note opens again)
    // then sees only what was typed after it.
    void advanceKeptBase(const QString& noteId, quint64 visit, const QString& written);
    // Ends once no handed-over text of the note (of any note, for the second) is on its way.
    QCoro::Task<> handedOverSettled(QString noteId);
    QCoro::Task<> allHandedOverSettled();
    // The learner chose to go without every text that is not in its file: the kept ones and what the
    // open editors hold.
    void dropUnwritten();
    // Every text that is not in its note file: those kept after failed saves, then those the open
    // editors hold (pending saves included).
    std::vector<std::pair<QString, NoteUnsavedText>> unwrittenTexts() const;
    // Whether a save failed and its text is still written nowhere (kept here, or held by an editor).
    bool hasFailedSaves() const;
    // The open editors, for whoever must have them write now (a close of the window).
    QList<QPointer<NoteWriteHolder>> holders() const { return _holders; }

Q_SIGNALS:
    void revised(const QString& noteId);
    // The note's file is gone (removed from outside, or missing after a restore).
    void removed(const QString& noteId);

private:
    QList<QPointer<NoteWriteHolder>> holdersOf(const QString& noteId) const;
    void raise(const QString& noteId);
    // An outside write or removal, under a pass of its own (entered after the editors saved) or
    // under the caller's (checked when it was handed in).
    QCoro::Task<> runOutside(QString noteId, Writer writer, bool removal, bool underCallersPass);

    std::shared_ptr<RestorePause> _pause;
    KeyedAsyncLock _lanes;
    QHash<QString, qint64> _revisions;
    QList<QPointer<NoteWriteHolder>> _holders;
    QHash<QString, NoteKey> _handedKeys;
    QHash<QString, Kept> _unsaved;
    quint64 _lastSerial = 0;
    quint64 _lastVisit = 0;
    // Per note, the handed-over texts whose saves have not settled, and who waits for none to be left.
    QHash<QString, int> _onTheWay;
    QHash<QString, std::vector<Completion<>>> _settledWaiters;
};

} // namespace kestrine
