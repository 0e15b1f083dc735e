#pragma once

#include <QPointer>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine {

class NotesLibraryPageState;

// Ends the title edit of the open note: the field's text (`_titleText`) trimmed, or the shown
// title when that is empty, or "未命名笔记"; the state shows it at once and the write runs on
// (not awaited). Called by the title field and by the phone layout's rename.
void submitNotesTitleEdit(NotesLibraryPageState* state);

// Writes `title` as the open note's title: its `articles` row (three attempts, 200 and 300 ms
// apart on the clock), then the first line of its file when that is a "# " heading (through the
// editor's entry for outside writes, so the editor's next save keeps it), then the refresh counter.
// The note is the one open when it starts; it finishes for that note whatever is opened meanwhile.
QCoro::Task<> persistNotesTitle(QPointer<NotesLibraryPageState> state, QString title);

// The note text with its first line replaced by "# " + title when it is a "# " heading; none when
// it is not (the file then stays as it is).
std::optional<QString> notesTextWithTitle(const QString& text, const QString& title);

} // namespace kestrine
