/*
 * Builds the community service, a learner's page cache and the feed query for the providers, and
 * tracks the import status of notes. A feed query goes to the cache of its own learner, whose
 * requests use the client of that learner's guard.
 */
#include "features/community/community_providers.h"

#include "core/network/network_providers.h"
#include "core/session/account_guard.h"
#include "features/community/data/community_feed_cache.h"
#include "features/community/data/community_service.h"

namespace kestrine {

std::shared_ptr<DiscussRemoteService> buildDiscussRemoteService(Ref& ref)
{
    return std::make_shared<DiscussRemoteService>(ref.watch(learnerDioProvider));
}

std::shared_ptr<DiscussRemoteService> discussServiceFor(const AccountGuard& guard)
{
    return std::make_shared<DiscussRemoteService>(guard.client());
}

std::shared_ptr<CommunityFeedCache> buildCommunityFeedCache(Ref& ref, const LearnerKey& learner)
{
    // The result is not used: watching is what has the cache built anew, and empty, when the
    // client changes.
    ref.watch(dioProvider);
    return std::make_shared<CommunityFeedCache>(discussServiceFor(learner.guard()));
}

QCoro::Task<NotePage<DiscussNote>> loadCommunityFeed(Ref& ref, const LearnersOwn<CommunityFeedParams>& params)
{
    std::shared_ptr<CommunityFeedCache> cache = ref.watch(communityFeedCacheProvider(params.learner));
    return cache->page(params.item);
}

void NoteImportNotifier::setStatus(qint64 noteId, NoteImportStatus status)
{
    NoteImportStatuses next = state();
    next.insert(noteId, status);
    setState(std::move(next));
}

int NoteImportNotifier::beginImport(qint64 noteId)
{
    // A note not yet imported counts as 0, so its imports are numbered 1, 2 and so on; settle(id,
    // 1) does nothing once import 2 has begun.
    const int number = _imports.value(noteId) + 1;
    _imports.insert(noteId, number);
    setStatus(noteId, NoteImportStatus::Importing);
    return number;
}

void NoteImportNotifier::settle(qint64 noteId, int number)
{
    if (_imports.value(noteId) == number && statusOf(noteId) == NoteImportStatus::Done) {
        setStatus(noteId, NoteImportStatus::Idle);
    }
}

} // namespace kestrine
