#pragma once

#include "core/async/clock.h"
#include "core/persistence/tables/library_tables.h"
#include "core/persistence/tables/sync_tables.h"
#include "features/notes/notes_providers.h"
#include "features/sync/data/sync_queue_store.h"
#include "features/sync/data/sync_services.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace kestrine {

class AppDatabase;

// What a sender works with: the services and the queue of the run. The run sends the tasks of its
// guard's account; the guard is asked before every request (the run's clients ask it too, and send
// only that account's token), so a run stops as soon as its account's session ends and the task is
// left as it is, for that account's next run. What the service confirmed of a request that went out
// is still recorded (the task done, a folder's or attachment's service id): it is the account's own.
struct SyncSendContext : SyncServices {
    std::shared_ptr<SyncQueueStore> queue;
};

// How a sender finished its task: sent (or nothing to send), or booked for a later attempt.
enum class SyncSendOutcome { done, retrying, gaveUp };

// A folder task: creates, updates or deletes the folder at the service and marks the task done.
// Failures are thrown for the queue to book.
QCoro::Task<SyncSendOutcome> pushFolderTask(SyncSendContext context, SyncQueueData task);

// An article task: its folder first (re-queueing the note and booking a retry while the folder
// has no sync id), then the multipart push, then the note's attachments the service lacks. The
// delete of a note removed on this machine while its account was signed out (its rows kept, marked
// deleted) is sent as the library's delete under the note's service key (its sync id), and the
// rows go once the service has it.
QCoro::Task<SyncSendOutcome> pushArticleTask(SyncSendContext context, SyncQueueData task);

// The markdown pushed for an article: a note's file as stored (a locked note in its encrypted
// form), else the article content store's copy; none for a book or when neither exists.
QCoro::Task<std::optional<QString>> readArticleContent(
    QString notesFolder, std::shared_ptr<AppPaths> paths, Article row);

// Sends one attachment file (name, bytes) and gives the id the service gave it, if any.
using SyncAttachmentUpload = std::function<QCoro::Task<std::optional<qint64>>(NamedFile)>;

// Uploads the note's attachment files that the service has not confirmed yet, one file at a time:
// each id is written back to its rows as soon as its upload returns, so a failure later in the
// batch never sends a confirmed file again. Files are sent once per name; empty files never.
QCoro::Task<> pushNoteAttachments(std::shared_ptr<AppDatabase> db, QString notesFolder, Article row,
    qint64 serverArticleId, SyncAttachmentUpload upload);

} // namespace kestrine
