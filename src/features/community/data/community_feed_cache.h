#pragma once

#include "features/community/domain/community_feed_params.h"
#include "features/community/domain/discuss_note.h"
#include "features/community/domain/note_page.h"

#include <QHash>
#include <QObject>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

namespace kestrine {

class DiscussRemoteService;

// One feed request under way; the callers that asked for the same query wait for its end.
class PendingFeedPage final : public QObject {
    Q_OBJECT
public:
    PendingFeedPage() = default;
    Q_DISABLE_COPY_MOVE(PendingFeedPage)

    std::optional<NotePage<DiscussNote>> page;
    std::exception_ptr error;

Q_SIGNALS:
    void settled();
};

// The feed pages answered for one learner over one service client, kept for the run. Only answers
// are kept: a failed query is asked again the next time. Equal queries share the request under way.
class CommunityFeedCache final : public std::enable_shared_from_this<CommunityFeedCache> {
public:
    explicit CommunityFeedCache(std::shared_ptr<DiscussRemoteService> service);
    CommunityFeedCache(const CommunityFeedCache&) = delete;
    CommunityFeedCache& operator=(const CommunityFeedCache&) = delete;

    QCoro::Task<NotePage<DiscussNote>> page(CommunityFeedParams params);
    // The page kept for an answered query.
    std::optional<NotePage<DiscussNote>> kept(const CommunityFeedParams& params) const;

private:
    QCoro::Task<> fetch(CommunityFeedParams params, std::shared_ptr<PendingFeedPage> pending);

    std::shared_ptr<DiscussRemoteService> _service;
    QHash<CommunityFeedParams, NotePage<DiscussNote>> _pages;
    QHash<CommunityFeedParams, std::shared_ptr<PendingFeedPage>> _pending;
};

} // namespace kestrine
