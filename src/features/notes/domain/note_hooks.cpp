#include "features/notes/domain/note_hooks.h"

namespace kestrine {

NoteHooks& noteHooks()
{
    // Made on first use: the app's filling-in may run before this file's own statics.
    static NoteHooks hooks;
    return hooks;
}

} // namespace kestrine
