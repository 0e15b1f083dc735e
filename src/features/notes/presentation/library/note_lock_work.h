#pragma once

#include "core/session/account_guard.h"
#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kestrine {

class ProviderContainer;

// The work behind the lock and unlock dialogs. Both write the note file through the note write
// gate (the open editor of the note writes its pending save first and takes up the file afterwards:
// after a lock it keeps showing the text and saves it under the new key, so it never writes its text
// in clear), raise the refresh counter, replace the article content store's copy of the note when
// there is one, and queue the note for the service when signed in. Failures carry the sentence the
// dialog shows.

// Locks the note with `password` exactly as typed, under a fresh salt. A note already locked is saved
// unchanged; a plain note whose first line is the marker is refused. A text the gate keeps for the
// note is merged in first and locked with it; when the lock fails it stays kept.
// The change is `typedBy`'s (the guard of the screen's key when the password was given), whoever is
// signed in at its end.
QCoro::Task<> lockNoteWithPassword(
    QPointer<ProviderContainer> container, AccountGuard typedBy, QString noteId, QString password);
// Unlocks the note for good: the password as typed, then trimmed. An empty result is refused.
QCoro::Task<> unlockNoteWithPassword(
    QPointer<ProviderContainer> container, AccountGuard typedBy, QString noteId, QString password);

// Decrypts `text` with the password as typed, then (when that fails and trimming changes it) trimmed.
QCoro::Task<QString> decryptNoteTrying(QPointer<ProviderContainer> container, QString text, QString password);

} // namespace kestrine
