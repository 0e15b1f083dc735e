/*
 * Answers a feed query from the kept pages, or else joins or starts the one request for it.
 * fetch() puts a page or an error into the shared PendingFeedPage and signals the callers waiting
 * in page(). Both take shared_from_this(), so the cache must be owned by a shared_ptr.
 */
#include "features/community/data/community_feed_cache.h"

#include "features/community/data/community_service.h"

#include <qcoro/qcorosignal.h>

namespace kestrine {

CommunityFeedCache::CommunityFeedCache(std::shared_ptr<DiscussRemoteService> service)
    : _service(std::move(service))
{
}

std::optional<NotePage<DiscussNote>> CommunityFeedCache::kept(const CommunityFeedParams& params) const
{
    auto found = _pages.constFind(params);
    if (found == _pages.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

QCoro::Task<NotePage<DiscussNote>> CommunityFeedCache::page(CommunityFeedParams params)
{
    // The cache may be replaced (another learner signed in) while this waits.
    std::shared_ptr<CommunityFeedCache> self = shared_from_this();
    if (std::optional<NotePage<DiscussNote>> answered = kept(params)) {
        co_return std::move(*answered);
    }
    std::shared_ptr<PendingFeedPage> pending = _pending.value(params);
    if (!pending) {
        pending = std::make_shared<PendingFeedPage>();
        // Entered before fetch(), which runs at once up to its first wait and may end there,
        // removing the entry; entered afterwards, a finished request would stay pending.
        _pending.insert(params, pending);
        fetch(params, pending);
    }
    // A request that has already ended has sent its signal, and waiting for it now would never
    // end.
    if (!pending->page && !pending->error) {
        co_await qCoro(pending.get(), &PendingFeedPage::settled);
    }
    if (pending->error) {
        std::rethrow_exception(pending->error);
    }
    // A copy: every caller waiting on this request gets the page.
    co_return NotePage<DiscussNote>(*pending->page);
}

QCoro::Task<> CommunityFeedCache::fetch(CommunityFeedParams params, std::shared_ptr<PendingFeedPage> pending)
{
    std::shared_ptr<CommunityFeedCache> self = shared_from_this();
    try {
        QCoro::Task<NotePage<DiscussNote>> listing = _service->listNotes(
            params.keyword, params.page, params.priceType, params.size, params.sort, params.timeRange, params.topic);
        NotePage<DiscussNote> answer = co_await std::move(listing);
        _pages.insert(params, answer);
        pending->page = std::move(answer);
    } catch (...) {
        pending->error = std::current_exception();
    }
    // Removed before the signal, so a caller that asks again after a failure starts a new request
    // rather than meeting the old error.
    _pending.remove(params);
    Q_EMIT pending->settled();
}

} // namespace kestrine
