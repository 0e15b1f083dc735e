#pragma once

// The writes of the notes editor, apart from any widget: they take the provider container and
// what they write as values, so a save or push that comes due after the editor went away (or
// switched to another note) writes exactly what it was given, to the note it was given.

#include "core/session/account_guard.h"
#include "features/notes/data/note_write_gate.h"

#include <QByteArray>
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kestrine {

class ProviderContainer;

// The key of a note that the editor decrypted, and its envelope's salt.
using NoteEditorKey = NoteKey;

struct NoteSaveRequest {
    QString noteId;
    // The folder the editor opened the note in: only a row the save makes for a note without one
    // goes there; a save never moves a note.
    std::optional<qint64> folderId;
    // The editor's text (plain while the note is unlocked).
    QString text;
    std::optional<NoteEditorKey> encryption;
    // The note's revision when the editor loaded it.
    qint64 revision = 0;
    // The plain text the file held at that revision (what a text kept after a failure merges against).
    QString base;
    // Set for the save made when the editor leaves the note: the gate holds the text meanwhile. Such
    // a save writes only while the gate still holds it, and merges with a write from outside that
    // came first instead of being dropped. `writeNoteSave` settles it on every way out.
    std::shared_ptr<NoteWriteGate::HandOver> handedOver;
    // The editor's visit to the note the text was typed in (`NoteWriteGate::newVisit`; 0: none).
    quint64 visit = 0;
    // The learner's guard taken when the text was typed. A save that lands after the session
    // changed still makes the note's row, and queues its push, for that learner's account.
    AccountGuard typedBy;
};

// How a save ended.
struct NoteSaveOutcome {
    enum class Kind {
        // The file holds `written`.
        Written,
        // An outside write came after the editor loaded: this text was not written.
        Stale,
        // The file could not be written (or a text left behind found the note locked under a key it
        // lacks); `error` says why.
        Failed,
        // A text handed over to the gate was taken up by another writer first: not written here.
        Taken,
    };
    Kind kind = Kind::Stale;
    QString written;
    QString error;
};

// Writes a save to the note file (inside the restore pause, holding the note's lane).
QCoro::Task<NoteSaveOutcome> writeNoteSave(QPointer<ProviderContainer> container, NoteSaveRequest request);

// The text a save of `text` writes: encrypted again under the editor's key when it has one.
QString noteSaveText(const QString& text, const std::optional<NoteEditorKey>& encryption);

// Queues the note's row for the service, for the note's account (`typedBy.ofChange`: the account
// its row names, else that of `typedBy`, the learner's guard taken when the text was typed), whether
// or not that account is signed in now: it goes out at that account's next run. Runs the queue when
// that account is the session's. `content` goes to the article content store once the row has a
// sync id. Every failure is ignored.
QCoro::Task<> pushNoteToService(
    QPointer<ProviderContainer> container, QString noteId, std::optional<QString> content, AccountGuard typedBy);

// An outside write of a note file (title edit, lock, unlock, import): through the note write gate,
// so the open editors of the note write their pending saves first and take up the new file after.
QCoro::Task<> writeNoteFromOutside(
    QPointer<ProviderContainer> container, QString noteId, std::function<QCoro::Task<>()> writer);

} // namespace kestrine
