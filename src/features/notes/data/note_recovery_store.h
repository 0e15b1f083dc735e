#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

class AppPaths;

// What an editor held of a note and could not write before the program ended.
struct NoteRecoveredText {
    QString noteId;
    // The text typed and the text the note held when it was loaded. For a note the editor had
    // unlocked both are envelopes under the note's own key, never plain text.
    QString text;
    QString base;
    bool encrypted = false;
};

// The recovery folder of the storage root: one file per note, "<safe note id>.json", apart from the
// notes folder so nothing there is ever taken for a note. The file name is the note id's safe form
// (`AppPaths::toSafeName`), so no id can name a file outside the folder; an id whose name would be
// too long for a file (the longest ids a note file takes) is named by its SHA-256 digest in hex
// instead (`AppPaths::digestName`). The file also carries the id, and a file whose id is another is not that note's.
class NoteRecoveryStore final {
public:
    // A recovery file is at most this large; a larger one is not read.
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

    static QCoro::Task<NoteRecoveryStore> create(std::shared_ptr<AppPaths> paths);
    explicit NoteRecoveryStore(QString folder)
        : _folder(std::move(folder))
    {
    }

    const QString& folder() const { return _folder; }
    QString pathOf(const QString& noteId) const;

    // Writes at once, on the calling thread: the program is ending and no later turn may come.
    // Throws FileSystemError when it cannot.
    void writeNow(const NoteRecoveredText& recovered) const;
    // The note's recovered text; none when there is none. A damaged file fails with a FormatError.
    QCoro::Task<std::optional<NoteRecoveredText>> read(QString noteId) const;
    QCoro::Task<> remove(QString noteId) const;

private:
    QString _folder;
};

} // namespace kestrine
