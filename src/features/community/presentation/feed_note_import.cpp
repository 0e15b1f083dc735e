#include "features/community/presentation/feed_note_import.h"

#include "core/async/async_providers.h"
#include "features/auth/auth_providers.h"
#include "features/community/community_providers.h"
#include "features/community/data/community_service.h"

namespace kestrine {

namespace {

constexpr std::chrono::milliseconds kFeedImportDoneFor { 2000 };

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

QCoro::Task<FeedImportOutcome> importFeedNote(QPointer<ProviderContainer> container, DiscussNote note)
{
    if (!container || container->notifier(noteImportProvider).statusOf(note.id) == NoteImportStatus::Importing) {
        co_return FeedImportOutcome::Busy;
    }
    const auto session = container->read(sessionControllerProvider).valueOrNull();
    const qint64 userId = session ? session->ownerId() : -1;
    if (feedNoteLocked(note, userId)) {
        co_return FeedImportOutcome::Locked;
    }
    const int number = container->notifier(noteImportProvider).beginImport(note.id);
    std::shared_ptr<DiscussRemoteService> service = container->read(discussRemoteServiceProvider);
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
    for (const QString& document : documents) {
        QCoro::Task<bool> copying = service->copyToLibrary(document);
        const bool done = co_await std::move(copying);
        copied += done ? 1 : 0;
    }
    if (container) {
        if (libraryCopyShowsDone(copied)) {
            container->notifier(noteImportProvider).setStatus(note.id, NoteImportStatus::Done);
            feedImportSettleLater(container, clock, note.id, number);
        } else {
            container->notifier(noteImportProvider).setStatus(note.id, NoteImportStatus::Idle);
        }
    }
    co_return copied == documents.size() ? FeedImportOutcome::AllCopied : FeedImportOutcome::SomeFailed;
}

} // namespace kestrine
