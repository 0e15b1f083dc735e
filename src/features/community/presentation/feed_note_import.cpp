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

    bool allCopied = true;
    if (!note.items.empty()) {
        for (const NotePackageItem& item : note.items) {
            QCoro::Task<bool> copying = service->copyToLibrary(item.libraryDocId);
            const bool copied = co_await std::move(copying);
            allCopied = allCopied && copied;
        }
    } else {
        QCoro::Task<bool> copying = service->copyToLibrary(QString::number(note.id));
        allCopied = co_await std::move(copying);
    }
    if (container) {
        container->notifier(noteImportProvider).setStatus(note.id, NoteImportStatus::Done);
        feedImportSettleLater(container, clock, note.id, number);
    }
    co_return allCopied ? FeedImportOutcome::AllCopied : FeedImportOutcome::SomeFailed;
}

} // namespace kestrine
