#pragma once

#include <QString>

namespace kestrine {

// A note's id from the name of its file in the notes folder: the name without one trailing ".md".
// An id may hold ".md" itself ("notes.md-2024" is kept as "notes.md-2024.md"), so only the last one
// comes off; a name without it is the id as it stands.
QString noteIdOfFileName(QString fileName);

} // namespace kestrine
