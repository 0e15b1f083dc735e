// The editor session when another learner uses the application: an unlock belongs to the learner
// who entered the password.
#include "features/notes/presentation/editor/note_editor_session.h"

namespace kestrine {

void NoteEditorSession::followLearner(const AccountGuard& learner)
{
    if (!_key || _noteId.isEmpty() || _gone) {
        return;
    }
    // What was typed under the key is written under it, for the learner who typed it (its save
    // carries that learner's guard); the note loads again for the next one, who finds it locked, as
    // the remembered passwords went with the change.
    visit(_noteId, _folderId, learner);
}

} // namespace kestrine
