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

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace kestrine {

class AppDatabase;

// What a sender works with: the services and the queue of the run, and the account it sends for.
struct SyncSendContext : SyncServices {
    std::shared_ptr<SyncQueueStore> queue;
    // The account whose tasks the run sends.
    qint64 account = -1;
    // Whether that account is still the one signed in, asked before every request so that a run
    // stops as soon as its account's session ends. The run's clients send for the account too:
    // a request that reaches the shared client once the store holds another token fails unsent.
    std::function<bool()> accountSignedIn;
};

// Thrown by a sender instead of a request once the run's account is no longer signed in; the task
// is left as it is, for that account's next run.
class SyncAccountSignedOut final : public std::exception {
public:
    const char* what() const noexcept override { return "the account of the run is no longer signed in"; }
};

// How a sender finished its task: sent (or nothing to send), or booked for a later attempt.
enum class SyncSendOutcome { done, retrying, gaveUp };

// A folder task: creates, updates or deletes the folder at the service and marks the task done.
// Failures are thrown for the queue to book.
QCoro::Task<SyncSendOutcome> pushFolderTask(SyncSendContext context, SyncQueueData task);

// An article task: its folder first (re-queueing the note and booking a retry while the folder
// has no sync id), then the multipart push, then the note's attachments the service lacks. The
// delete of a note removed on this machine while its account was signed out (its rows kept, marked
// deleted) is sent as the library's delete, and the rows go once the service has it.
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
