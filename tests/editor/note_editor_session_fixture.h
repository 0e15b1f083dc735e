#pragma once

// What the tests of the editor session share: the note's file, waits on the session and on the
// note's lane, and a note left while its first save waits.

#include "core/async/keyed_async_lock.h"
#include "features/notes/presentation/editor/note_editor_session.h"
#include "notes/notes_fixture.h"

#include <QString>

namespace kestrine::test {

// The text of the note's file ("<missing>" without one).
QString sessionFileText(const NotesFixture& fixture, const QString& noteId);

void sessionLoaded(NoteEditorSession& session);

// Lets resumed coroutines and worker results run without moving the clock.
void sessionSpin();

// Waits until `count` writers or readers wait for the note's lane.
bool sessionLaneWaiters(NotesFixture& fixture, const QString& noteId, size_t count);

// Every save the session started has ended, and so has every save of a note it left.
void sessionSavesEnded(NotesFixture& fixture, NoteEditorSession& session);

// The note's lane as a writer holds it (under a pass let go at once, as the writers do).
KeyedAsyncLock::Guard sessionHoldLane(NotesFixture& fixture, const QString& noteId);

// Opens note "a" (its file `file`, locked with `password` when one is given and unlocked in the
// session), holds its lane as a writer would, types `first` and lets its save start (it waits in the
// lane), types `second` and opens note "b": the save made on leaving waits behind the first. The
// lane is held until the guard goes.
KeyedAsyncLock::Guard sessionLeaveWhileTheFirstSaveWaits(NotesFixture& fixture, NoteEditorSession& session,
    const QString& file, const QString& first, const QString& second, const QString& password = QString());

} // namespace kestrine::test
