#pragma once

#include "core/async/clock_debounce.h"
#include "core/async/keyed_async_lock.h"
#include "core/async/load_sequence.h"
#include "core/session/learner_key.h"
#include "core/storage/restore_pause.h"
#include "features/notes/data/note_recovery_store.h"
#include "features/notes/data/note_write_gate.h"
#include "features/notes/presentation/editor/note_editor_saving.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kestrine {

class ProviderContainer;

// One open note of the editor, apart from its widgets: loading (newest load wins), the text, the
// lock, the save 800 ms after the last change and the push 5 s after the last save. Saves run one
// after another and each is bound to the note and text it was made for: switching to another note
// or destroying the session writes a pending save first, to its own note, and then pushes it.
//
// The session holds its note at the note write gate: an outside write of the note (title edit,
// lock, unlock, capture, import, pull) first has it write its pending save, and afterwards it takes
// up the file without a reload (the learner's mode, cursor and history stay); a removal closes the
// note unsaved. A failed save keeps the text pending, shows why, and is tried again on the next save
// and on a switch; a text that still cannot be written stays with the gate until the note is
// opened again. A restore has it write its pending save before the library is replaced, and it
// loads the note again afterwards (or closes it when the restored library has no such note).
//
// A visit of a note is one learner's, the one its screen's watcher told it of (`open`,
// `followLearner`): the note loads, opens and is typed in for them, and nothing asks the session who
// holds it. An unlock belongs to the learner who entered the password (or whose remembered password
// opened the note): the session takes nothing under the note's key once that learner no longer uses
// the application, and shows the note locked again when its screen hears of the change.
class NoteEditorSession final : public NoteWriteHolder {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NoteEditorSession)

public:
    static constexpr std::chrono::milliseconds kSaveDelay { 800 };
    static constexpr std::chrono::milliseconds kPushDelay { 5000 };

    explicit NoteEditorSession(ProviderContainer* container, QObject* parent = nullptr);
    ~NoteEditorSession() override;

    // Opens a note in a folder, where a row this session makes for it goes (the same id changes
    // nothing), for `learner` (the key the screen's watcher handed). A pending save of the previous
    // note is written first.
    void open(const QString& noteId, std::optional<qint64> folderId, const LearnerKey& learner);
    // Loads the open note again (the retry of a failed load).
    void reload();
    // Another learner uses the application (`learner`, the key the screen's watcher handed). A note
    // open under a key writes what was typed under that key, for the learner who typed it, and is
    // opened again for `learner`, locked; a plain note writes what was typed before at once, for
    // whoever typed it, and stays open, `learner`'s from then on.
    void followLearner(const LearnerKey& learner);

    const QString& noteId() const { return _noteId; }
    std::optional<qint64> folderId() const { return _folderId; }
    const QString& content() const { return _content; }
    bool isLoading() const { return _loading; }
    const std::optional<QString>& loadError() const { return _loadError; }
    bool isLocked() const { return _locked; }
    bool isDecryptedHere() const { return _key.has_value(); }
    bool isDecrypting() const { return _decrypting; }
    bool isSavePending() const { return _dirty; }
    bool isPushPending() const { return _pushDeadline.isActive(); }
    // The sentence of the last failed save, while its text is not written.
    const std::optional<QString>& saveError() const { return _saveError; }
    // An outside write or a restore runs: no edits are taken meanwhile.
    bool isHeldOutside() const { return _outside > 0 || _restoring; }
    // The note was removed (or is gone after a restore): nothing is saved or pushed any more.
    bool isClosed() const { return _gone; }
    // The visit's learner works with the service, as the notes library counts it: an account, or a
    // session without a user (`AccountGuard::usesService`).
    bool usesService() const;
    // True while the session is not loaded; false without a user; else the user's local flag.
    bool isLocal() const;

    // A change of the text by the learner or an editing operation; saved after the pause. Refused
    // (false) while the note is shown locked, not loaded, held by an outside write or closed.
    bool edit(const QString& text);
    void scheduleSave();
    // Saves now (the pending save included) and waits for it.
    QCoro::Task<> saveNow();
    // Writes a pending save and waits for the saves in flight.
    QCoro::Task<> flushSave();
    // Saves now, then pushes now instead of after the pause.
    QCoro::Task<> syncToCloud();
    // Unlocks with the password; the failure's sentence on failure.
    QCoro::Task<std::optional<QString>> unlock(QString password);
    // Writes the open note from outside through the note write gate (see `writeNoteFromOutside`).
    QCoro::Task<> applyOutsideWrite(std::function<QCoro::Task<>()> writer);

    // A text of this note that the last run could not write (kept in the recovery folder) waits for
    // the learner's answer; `recoveredTextFound` announced it.
    bool hasRecoveredText() const { return _recovered.has_value(); }
    // Takes it into the note (merged with what the note holds now) and saves; the recovery file goes
    // once that save is written. Nothing when `noteId` is no longer the open note.
    void acceptRecovered(const QString& noteId);
    // Throws it away with its recovery file.
    void discardRecovered(const QString& noteId);

    // ---- the note write gate
    QString heldNoteId() const override;
    QCoro::Task<> beginOutsideWrite(bool flush) override;
    QCoro::Task<> endOutsideWrite(QString noteId, std::optional<NoteKey> key) override;
    void noteRemoved(const QString& noteId) override;
    std::optional<NoteUnsavedText> unwrittenText() const override;
    QCoro::Task<> writeNow() override;
    void dropUnwritten() override;

Q_SIGNALS:
    void stateChanged();
    // The text was replaced by a load or an unlock; `preview` is the mode a load opens in.
    void contentReplaced(bool preview);
    // The text was taken up from the file after an outside write; the mode stays. `whole`: the
    // shown text changed as a whole (a locked note came open or went locked), so no history of the
    // old text applies; otherwise the change is one more step of the history.
    void contentAdopted(bool whole);
    // The note is gone: the session shows it no more.
    void noteClosed();
    // The last run left a text of the open note that it could not write (see `hasRecoveredText`).
    void recoveredTextFound();
    // The note left by a switch could not be written: its text waits with the gate until it is
    // opened again, and is lost if the program ends before.
    void leftUnwritten(const QString& noteId);

private:
    struct Finish {
        std::optional<NoteSaveRequest> save;
        QString noteId;
        QString content;
        bool push = false;
        // The learner the text was typed by (see `_typedBy`).
        AccountGuard typedBy;
        // The recovered text was taken up: the file it came from goes once the save is written.
        bool dropRecovery = false;
    };

    // Opens the note (again): a pending save of the note before is written first, for `learner`'s
    // typing from then on.
    void visit(const QString& noteId, std::optional<qint64> folderId, AccountGuard learner);
    // Whether the key the note is open under may take an edit (its learner still holds the session).
    bool keyHolds() const { return !_key || _keyHolder.holds(); }
    QCoro::Task<> load();
    QCoro::Task<> applyLoaded(QString text, qint64 revision, LoadSequence::Ticket ticket);
    // Gives a loaded note its row, naming `userId` as its owner, unless it has one or its file has
    // been written or removed from outside since it was read at `revision`.
    QCoro::Task<> ensureLoadedRow(QString noteId, QString title, std::optional<QString> userId, qint64 revision);
    QCoro::Task<> adopt(QString noteId, std::optional<NoteKey> handed);
    void applyAdopted(const QString& raw, qint64 revision, const std::optional<QString>& plain,
        std::optional<NoteKey> key, const AccountGuard& opener);
    // Merges a text the gate kept from a failed save into the open, unlocked note.
    void takeUpUnsaved();
    void closeGone();
    QCoro::Task<> checkRecovered();
    QCoro::Task<> reloadAfterRestore();
    NoteSaveRequest saveRequest() const;
    void onSaveDue();
    void onPushDue();
    void startSave(NoteSaveRequest request);
    void onSaved(const NoteSaveRequest& request, const QString& written);
    void onSaveFailed(const NoteSaveRequest& request, const QString& error);
    Finish takeFinish();
    // `warn`: the session to tell when the note's text cannot be written (none while it is destroyed).
    void finishDetached(Finish finish, QPointer<NoteEditorSession> warn = nullptr);
    void setState(std::function<void()> change);

    static QCoro::Task<NoteSaveOutcome> runSave(std::shared_ptr<KeyedAsyncLock> chain,
        QPointer<ProviderContainer> container, NoteSaveRequest request, QPointer<NoteEditorSession> session,
        bool leaving = false);
    static QCoro::Task<> finishNote(std::shared_ptr<KeyedAsyncLock> chain, QPointer<ProviderContainer> container,
        Finish finish, QPointer<NoteEditorSession> warn);
    static QCoro::Task<> prepareForRestore(QPointer<NoteEditorSession> session);

    QPointer<ProviderContainer> _container;
    std::shared_ptr<NoteWriteGate> _gate;
    std::shared_ptr<KeyedAsyncLock> _saveChain = std::make_shared<KeyedAsyncLock>();
    LoadSequence _loads;
    ClockDebounce _saveDeadline;
    ClockDebounce _pushDeadline;
    RestorePause::Watch _restoreWatch;
    QString _noteId;
    // Named anew by every open of a note (`NoteWriteGate::newVisit`): a save made in an earlier visit
    // no longer speaks for the editor, and the saves of a visit move on the base of what it left.
    quint64 _visit = 0;
    std::optional<qint64> _folderId;
    QString _content;
    // The plain text the file holds at `_revision`, as far as this session knows: what an outside
    // write is merged against.
    QString _base;
    qint64 _revision = 0;
    bool _loading = false;
    std::optional<QString> _loadError;
    bool _locked = false;
    bool _decrypting = false;
    bool _dirty = false;
    std::optional<QString> _saveError;
    int _outside = 0;
    bool _restoring = false;
    bool _gone = false;
    std::optional<NoteEditorKey> _key;
    // The learner whose password opened the note (`_key`), taken when the opening began.
    AccountGuard _keyHolder;
    // The learner of the visit (the guard of the key the screen handed): what the note loads, opens
    // and is typed for.
    AccountGuard _learner;
    QString _pushContent;
    // The visit's learner when the text was last typed (when the note was opened, before any
    // typing): its saves keep the note's row and queue its push for that learner's account, whoever
    // is signed in when they land or fall due.
    AccountGuard _typedBy;
    AccountGuard _pushTypedBy;
    // The plain text and base the last run left for this note, while the learner has not answered.
    std::optional<NoteRecoveredText> _recovered;
    // A recovered text was taken in: its file goes with the next written save.
    bool _recoveryToRemove = false;
};

} // namespace kestrine
