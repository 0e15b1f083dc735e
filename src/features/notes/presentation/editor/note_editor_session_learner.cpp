// The editor session when another learner uses the application: an unlock belongs to the learner
// who entered the password.
#include "features/notes/presentation/editor/note_editor_session.h"

namespace kestrine {

void NoteEditorSession::followLearner(const LearnerKey& learner)
{
    if (_key && !_noteId.isEmpty() && !_gone) {
        // What was typed under the key is written under it, for the learner who typed it (its save
        // carries that learner's guard); the note loads again for the next one, who finds it locked,
        // as the remembered passwords went with the change.
        visit(_noteId, _folderId, learner.guard());
        return;
    }
    // A plain note stays open: what was typed before is written now, for the learner who typed it;
    // what is typed from now on is the next learner's.
    if (_dirty) {
        _saveDeadline.cancel();
        onSaveDue();
    }
    _learner = learner.guard();
}

} // namespace kestrine
