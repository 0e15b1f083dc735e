/*
 * Copies a feed note's documents one after another through the service and reports each stage to
 * noteImportProvider, where the status is kept under the note's id. importFeedNote first refuses a
 * note that is already importing or locked, then begins the import, sends the copies and sets the
 * final status. After a success it starts feedImportSettleLater and returns its outcome without
 * waiting for that. The container is held weakly and tested again after the waits, since it can be
 * destroyed during them.
 */
#include "features/community/presentation/feed_note_import.h"

#include "core/providers/clock_provider.h"
#include "core/session/account_guard.h"
#include "features/community/community_providers.h"
#include "features/community/data/community_service.h"

namespace kestrine {

namespace {

constexpr std::chrono::milliseconds kFeedImportDoneFor { 2000 };

// The clock is shared, so it lives through the sleep even if the container goes. The number from
// beginImport tells settle which import this wait belongs to.
QCoro::Task<> feedImportSettleLater(
    QPointer<ProviderContainer> container, std::shared_ptr<Clock> clock, qint64 noteId, int number)
{
    QCoro::Task<> waiting = clock->sleep(kFeedImportDoneFor);
    co_await std::move(waiting);
    if (container) {
        container->notifier(noteImportProvider).settle(noteId, number);
    }
}

} // namespace

bool feedNoteLocked(const DiscussNote& note, qint64 userId)
{
    return note.price > 0 && !note.purchased && note.userId != userId;
}

QCoro::Task<FeedImportOutcome> importFeedNote(
    QPointer<ProviderContainer> container, AccountGuard learner, DiscussNote note)
{
    // Nothing is awaited between this test and beginImport, so a second call on the same thread
    // cannot slip in between them.
    if (!container || container->notifier(noteImportProvider).statusOf(note.id) == NoteImportStatus::Importing) {
        co_return FeedImportOutcome::Busy;
    }
    const AccountGuard guard = std::move(learner);
    if (feedNoteLocked(note, guard.ownerId())) {
        co_return FeedImportOutcome::Locked;
    }
    const int number = container->notifier(noteImportProvider).beginImport(note.id);
    const std::shared_ptr<DiscussRemoteService> service = discussServiceFor(guard);
    std::shared_ptr<Clock> clock = container->read(clockProvider);

    // A collection copies each document in turn (a failed one does not stop the rest); a note
    // without documents is copied by its own id.
    QStringList documents;
    for (const NotePackageItem& item : note.items) {
        documents << item.libraryDocId;
    }
    if (documents.isEmpty()) {
        documents << QString::number(note.id);
    }
    int copied = 0;
    bool gone = false;
    for (const QString& document : documents) {
        if (!guard.holds()) {
            gone = true;
            break;
        }
        QCoro::Task<bool> copying = service->copyToLibrary(document);
        const bool done = co_await std::move(copying);
        copied += done ? 1 : 0;
    }
    // The last answer too may come after the learner has gone: the next learner sees no "已导入".
    gone = gone || !guard.holds();
    if (container) {
        if (!gone && libraryCopyShowsDone(copied)) {
            container->notifier(noteImportProvider).setStatus(note.id, NoteImportStatus::Done);
            feedImportSettleLater(container, clock, note.id, number);
        } else {
            container->notifier(noteImportProvider).setStatus(note.id, NoteImportStatus::Idle);
        }
    }
    if (gone) {
        co_return FeedImportOutcome::AccountGone;
    }
    // With three documents and two copied the result is SomeFailed, though the status may already
    // read Done.
    co_return copied == documents.size() ? FeedImportOutcome::AllCopied : FeedImportOutcome::SomeFailed;
}

} // namespace kestrine
