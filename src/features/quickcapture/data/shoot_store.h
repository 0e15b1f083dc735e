#pragma once

#include "core/async/clock.h"
#include "core/async/keyed_async_lock.h"
#include "core/storage/app_paths.h"
#include "features/notes/notes_providers.h"
#include "features/quickcapture/data/shoot_folder.h"
#include "features/quickcapture/domain/shoot_models.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

class AppDatabase;
class Executor;
class ShootFileJournal;

// The outcome of a capture: the note that received the photo.
struct ShootResult {
    QString docId;
};

// Turns photos into parts of notes. A capture opens a new note holding one photo (`single`) or
// appends to the note that collects the day's photos (`dailyMerge`, found through the day index):
// the photo becomes an attachment of the note with its `attachments` row, a markdown image line and
// a quoted caption are appended to the note's text, and the note's meta record gains the photo.
//
// A capture is whole or nothing: its rows are written in one transaction, and every file it
// changed is put back when any step fails, so a retry after a failure never makes a second daily
// note. Captures and purges of one quick-capture folder run one at a time (across stores, through
// the shared lock), and the index and meta files are replaced atomically.
//
// The note's text is written through the note write gate: an editor that shows the day's note
// writes its pending save first and takes up the photo afterwards. A capture writes inside the
// restore pause (entered before the folder's lock and the note's lane). A day note that is locked is
// never written into (its envelope would stop decrypting): the capture starts a new log note for
// the day and the day index points at it, so the photo is kept and the locked note stays as it is.
// A meta file that is damaged or names another note is kept aside and rebuilt from the note's
// text, so a capture never writes into another note's record.
class ShootStore final : public std::enable_shared_from_this<ShootStore> {
public:
    ShootStore(std::shared_ptr<AppDatabase> db, LocalNoteFileStore files, QString folder,
        std::shared_ptr<KeyedAsyncLock> lock, std::shared_ptr<Clock> clock, std::shared_ptr<NoteWriteGate> gate);

    // The folder "shoot" inside the images folder of the run's storage root.
    static QCoro::Task<QString> defaultFolder(std::shared_ptr<AppPaths> paths);

    QCoro::Task<ShootResult> captureImage(std::optional<QString> place, QByteArray bytes, ShootMode mode,
        QDateTime time, ShootStyle style, std::optional<QString> userId);
    // The log note of the calendar day of `time`, when the index holds a note id for it.
    QCoro::Task<std::optional<QString>> todayLogDocId(QDateTime time);
    // None when the meta file is missing, cannot be read, or `docId` is not a note id.
    QCoro::Task<std::optional<ShootNoteMeta>> readMeta(QString docId);
    // Refuses a record whose id is not a note id.
    QCoro::Task<> writeMeta(ShootNoteMeta meta);
    // Removes the note's day-index entries (the index file is left untouched when it has none), its
    // meta file and its attachment folder; neither the note file nor any row. An id that is not a
    // note id names nothing, and nothing is removed.
    QCoro::Task<> purge(QString docId);

    const ShootFolder& folder() const { return _folder; }
    const LocalNoteFileStore& files() const { return _files; }

private:
    struct Capture {
        std::optional<QString> place;
        QByteArray bytes;
        ShootMode mode = ShootMode::dailyMerge;
        QDateTime time;
        ShootStyle style = ShootStyle::factual;
        std::optional<QString> userId;
        // The note the photo goes into, and whether the capture makes it.
        QString docId;
        bool fresh = true;
        std::shared_ptr<ShootFileJournal> journal;
    };

    QCoro::Task<KeyedAsyncLock::Guard> lockFolder();
    QCoro::Task<ShootDayIndex> readIndex();
    QCoro::Task<QString> captureIn(Executor& tx, Capture capture);
    QCoro::Task<> createArticle(
        Executor& tx, QString docId, std::optional<QString> userId, QDateTime time, ShootMode mode);
    QCoro::Task<std::optional<qint64>> articleIdOf(Executor& tx, QString docId);
    // Remembers what the files hold before the capture changes them.
    QCoro::Task<> remember(std::shared_ptr<ShootFileJournal> journal, QStringList files, QStringList folders);

    std::shared_ptr<AppDatabase> _db;
    LocalNoteFileStore _files;
    ShootFolder _folder;
    std::shared_ptr<KeyedAsyncLock> _lock;
    std::shared_ptr<Clock> _clock;
    std::shared_ptr<NoteWriteGate> _gate;
};

} // namespace kestrine
