#pragma once

#include "core/async/clock.h"
#include "core/async/keyed_async_lock.h"
#include "core/storage/app_paths.h"
#include "features/notes/notes_providers.h"
#include "features/quickcapture/data/shoot_folder.h"
#include "features/quickcapture/domain/shoot_models.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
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
//
// The day's log is each learner's own: the learner is named the way its rows name it (the user id
// text of `articles.user_id`: an account in decimal, "-1" for the local learner, none while the
// session loads, which counts as the local learner), each has a day index of its own, and a day note
// whose row names another learner is never taken as the day's note. The one index that versions
// before kept for every learner is split once per store: an entry goes to the account its note's row
// names, and stays the local learner's when the row names none.
class ShootStore final : public std::enable_shared_from_this<ShootStore> {
public:
    ShootStore(std::shared_ptr<AppDatabase> db, LocalNoteFileStore files, QString folder,
        std::shared_ptr<KeyedAsyncLock> lock, std::shared_ptr<Clock> clock, std::shared_ptr<NoteWriteGate> gate);

    // The folder "shoot" inside the images folder of the run's storage root.
    static QCoro::Task<QString> defaultFolder(std::shared_ptr<AppPaths> paths);

    // `userId`: the learner who saves the photo, as its rows name it.
    QCoro::Task<ShootResult> captureImage(std::optional<QString> place, QByteArray bytes, ShootMode mode,
        QDateTime time, ShootStyle style, std::optional<QString> userId);
    // The log note of the learner `userId` for the calendar day of `time`, when that learner's index
    // holds a note id for it whose row names that learner.
    QCoro::Task<std::optional<QString>> todayLogDocId(QDateTime time, std::optional<QString> userId);
    // None when the meta file is missing, cannot be read, or `docId` is not a note id.
    QCoro::Task<std::optional<ShootNoteMeta>> readMeta(QString docId);
    // Refuses a record whose id is not a note id.
    QCoro::Task<> writeMeta(ShootNoteMeta meta);
    // Removes the note's entries from every learner's day index (an index file is left untouched when
    // it has none), its meta file and its attachment folder; neither the note file nor any row. An id that is not a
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
        // The learner's day index as read under the folder's lock (a daily capture sets its entry).
        ShootDayIndex index;
    };

    QCoro::Task<KeyedAsyncLock::Guard> lockFolder();
    // The day index of `account` (none: the local learner's), the one of versions before split first;
    // a damaged one is kept aside and rebuilt from the meta files of that learner's notes. Under the
    // folder's lock.
    QCoro::Task<ShootDayIndex> readIndex(std::optional<qint64> account);
    QCoro::Task<> splitSharedIndex();
    // The account that each quick-capture note's row names (notes whose rows name none are left out).
    QCoro::Task<QHash<QString, qint64>> noteAccounts();
    // The day's note in `index` for `time` when its row names `account` (none: no account).
    QCoro::Task<std::optional<QString>> dayNoteOf(ShootDayIndex index, std::optional<qint64> account, QDateTime time);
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
    // The shared index of versions before has been split for this store's folder and database.
    bool _sharedIndexSplit = false;
};

} // namespace kestrine
