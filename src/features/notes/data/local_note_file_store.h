#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

namespace kestrine {

class AppPaths;

// One note file found by `LocalNoteFileStore::listAll`.
struct LocalNoteMeta {
    // The file name without its final ".md".
    QString id;
    // The display title; none when the file is not valid UTF-8.
    std::optional<QString> title;
    // The file's last modification.
    QDateTime updatedAt;
};

// The text of every note as one markdown file "<id>.md" under the storage root's "notes" folder, and
// its attachments as plain files in "notes/attachments/<id>/". Every id and attachment name passes
// through `AppPaths::toSafeName` first, so no name from outside (the service's ids included) can
// reach a file outside those folders. Texts are UTF-8 without a byte-order mark and read strictly.
// File-system failures reach the caller as FileSystemError; the blocking work runs off the calling
// thread. Stores over the same folder are interchangeable.
class LocalNoteFileStore final {
public:
    // The store of the notes folder in the storage root of `paths`.
    static QCoro::Task<LocalNoteFileStore> create(std::shared_ptr<AppPaths> paths);
    // A store over `notesFolder` as it is (tests, and callers that already resolved the folder).
    explicit LocalNoteFileStore(QString notesFolder)
        : _notesFolder(std::move(notesFolder))
    {
    }

    const QString& notesFolder() const { return _notesFolder; }
    QString notePath(const QString& id) const;
    QString attachmentDirPath(const QString& id) const;
    QString attachmentPath(const QString& id, const QString& name) const;

    // Replaces the note's text. The new text goes to a temporary file beside the note that takes the
    // note's name only once it is complete, so a failed or interrupted save keeps the previous text.
    QCoro::Task<> save(QString id, QString text) const;
    // None when the note has no file; a file that is not valid UTF-8 fails.
    QCoro::Task<std::optional<QString>> read(QString id) const;
    QCoro::Task<bool> exists(QString id) const;
    // Removes the note's file when there is one; its attachments stay.
    QCoro::Task<> remove(QString id) const;
    // Every note file of the folder, newest first.
    QCoro::Task<std::vector<LocalNoteMeta>> listAll() const;
    // Whether the note file starts with the encrypted-note marker, from its first 20 bytes only.
    // Blocks for that short read; used while note lists are built.
    bool isEncryptedSync(const QString& id) const;

    QCoro::Task<> saveAttachment(QString id, QString name, QByteArray bytes) const;
    QCoro::Task<QByteArray> readAttachment(QString id, QString name) const;
    // The stored (safe) names of the plain files in the note's attachment folder, as the file system
    // lists them; empty when there is no folder.
    QCoro::Task<QStringList> listAttachmentFileNames(QString id) const;
    QCoro::Task<> deleteAttachmentDir(QString id) const;

    // The display title of a note: the first line's text after "# ", else the id when it has no "-"
    // or is shorter than 30 characters, else "未命名笔记".
    static QString extractTitle(const QString& text, const QString& id);

private:
    QString _notesFolder;
};

} // namespace kestrine
