// The feed provider: one request per query in flight, answers kept for the run, failures asked
// again, and nothing of one learner's pages shown to the next.
#include "core/network/network_providers.h"
#include "features/auth/auth_providers.h"
#include "features/community/community_providers.h"
#include "features/community/data/community_feed_cache.h"

#include "support/app_harness.h"
#include "support/service_session.h"
#include "support/service_stub.h"
#include "support/test_environment.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// The tests here run a provider container against a stub service, and requests() tells a shared or
// kept page from a newly asked one. Members are built in declaration order and destroyed in
// reverse, so the container goes before the stub, the session and the counter that the stub's
// handler reads.
struct FeedProviderTest : ::testing::Test {
    ServiceStub stub;
    QTemporaryDir files;
    ServiceSession service { stub, files.filePath(QStringLiteral("preferences.ini")), signedInSession() };
    // How many of the coming list requests are to fail. The count goes on below zero once requests
    // succeed, so a test assigns it afresh.
    std::atomic<int> failuresLeft { 0 };
    std::unique_ptr<ProviderContainer> container;
    const CommunityFeedParams query { std::nullopt, std::nullopt, QStringLiteral("new"), QStringLiteral("all"),
        std::nullopt, 0, 12 };

    FeedProviderTest()
    {
        stub.on("GET", "/api/discuss/notes/list", [this](const StubRequest& request) {
            // fetch_sub returns the value before the decrement: set to 1, the first request sees 1
            // and fails, the next sees 0 and gets a page.
            if (failuresLeft.fetch_sub(1) > 0) {
                return StubResponse::json(Json { { "code", 500 }, { "message", "busy" } });
            }
            // The note's id is the asked page plus one, so page 0 holds note 1 and page 1 holds
            // note 2, and a test can tell which page it was given.
            const Json note { { "id", std::stoi(request.param("page").value_or("0")) + 1 } };
            return StubResponse::json(Json { { "code", 200 }, { "data", { { "content", Json::array({ note }) } } } });
        });
        std::vector<ProviderOverride> overrides = service.overrides();
        overrides.push_back(fixedSession(signedInSession()));
        container = std::make_unique<ProviderContainer>(std::move(overrides));
        // The keys below are made from the container's session, so it has to hold a value before a
        // test asks for a feed.
        waitUntil([this] { return container->read(sessionControllerProvider).hasValue(); });
    }

    // Makes the key from the learner of the moment: after a change of learner the same params lead
    // to another entry.
    AsyncValue<NotePage<DiscussNote>> feed(const CommunityFeedParams& params)
    {
        return container->read(communityFeedProvider({ learnerKeyOf(*container), params }));
    }
    // True once loading has ended, with a page or with an error, so callers still check which of
    // the two they got.
    bool settled(const CommunityFeedParams& params)
    {
        return waitUntil([&] { return !feed(params).isLoading(); });
    }
    size_t requests() const { return stub.requestsTo("/api/discuss/notes/list").size(); }
};

TEST_F(FeedProviderTest, EqualQueriesShareOneRequestAndAnAnswerIsKept)
{
    auto first = container->listen(
        communityFeedProvider({ learnerKeyOf(*container), query }), [](const auto&, const auto&) {});
    // A separately built object with equal values: sharing has to come from comparing the queries.
    CommunityFeedParams same = query.copyWith(0, 12);
    auto second
        = container->listen(communityFeedProvider({ learnerKeyOf(*container), same }), [](const auto&, const auto&) {});
    ASSERT_TRUE(settled(query));
    ASSERT_TRUE(feed(query).hasValue());
    EXPECT_EQ(feed(query).value().items.at(0).id, 1);
    EXPECT_EQ(requests(), 1u);

    // Nobody shows it any more; asking again later gives the kept page at once.
    first.close();
    second.close();
    // Carries out the disposals that closing both listeners left pending, so the next listen
    // starts from what outlives the provider.
    container->flushDisposals();
    auto again = container->listen(
        communityFeedProvider({ learnerKeyOf(*container), query }), [](const auto&, const auto&) {});
    // Checked with no wait in between, so a page that had to be fetched again would fail here.
    EXPECT_TRUE(feed(query).isData());
    EXPECT_EQ(requests(), 1u);

    // Another page is another query.
    auto next = container->listen(
        communityFeedProvider({ learnerKeyOf(*container), query.copyWith(1, 12) }), [](const auto&, const auto&) {});
    ASSERT_TRUE(settled(query.copyWith(1, 12)));
    EXPECT_EQ(feed(query.copyWith(1, 12)).value().items.at(0).id, 2);
    EXPECT_EQ(requests(), 2u);
}

TEST_F(FeedProviderTest, EveryCallerOfASharedRequestGetsTheWholePage)
{
    const std::shared_ptr<CommunityFeedCache> cache
        = container->read(communityFeedCacheProvider(learnerKeyOf(*container)));
    // QCoro tasks start running when called, so both calls are made before either is awaited and
    // the second meets the first one's request in flight.
    QCoro::Task<NotePage<DiscussNote>> first = cache->page(query);
    QCoro::Task<NotePage<DiscussNote>> second = cache->page(query.copyWith(0, 12));
    const NotePage<DiscussNote> firstPage = await(std::move(first));
    const NotePage<DiscussNote> secondPage = await(std::move(second));
    EXPECT_EQ(requests(), 1u);
    ASSERT_EQ(firstPage.items.size(), 1u);
    // Both sizes matter: a page moved out to the first caller would leave the second an empty one.
    ASSERT_EQ(secondPage.items.size(), 1u);
    EXPECT_EQ(secondPage.items.at(0).id, 1);
}

TEST_F(FeedProviderTest, AFailedQueryIsAskedAgain)
{
    failuresLeft = 1;
    auto watching = container->listen(
        communityFeedProvider({ learnerKeyOf(*container), query }), [](const auto&, const auto&) {});
    ASSERT_TRUE(settled(query));
    EXPECT_EQ(feed(query).errorText(), QStringLiteral("UnknownFailure: busy"));
    // Lets go of the failed entry, so that the next listen asks anew and does not rejoin it.
    watching.close();
    container->flushDisposals();

    auto again = container->listen(
        communityFeedProvider({ learnerKeyOf(*container), query }), [](const auto&, const auto&) {});
    ASSERT_TRUE(settled(query));
    EXPECT_TRUE(feed(query).isData());
    EXPECT_EQ(requests(), 2u);
}

TEST_F(FeedProviderTest, AnotherLearnerStartsWithoutTheKeptPages)
{
    auto watching = container->listen(
        communityFeedProvider({ learnerKeyOf(*container), query }), [](const auto&, const auto&) {});
    ASSERT_TRUE(settled(query));
    EXPECT_EQ(requests(), 1u);

    // A profile save of the same learner keeps them.
    SessionSnapshot renamed = signedInSession();
    // The id stays the same and only the nickname differs, which must not change the learner's
    // key.
    renamed.user->nickname = QStringLiteral("renamed");
    container->notifier(sessionControllerProvider).setState(AsyncValue<SessionSnapshot>::data(renamed));
    EXPECT_TRUE(settled(query));
    EXPECT_EQ(requests(), 1u);

    SessionSnapshot other = signedInSession();
    other.user->setId(8);
    // Switched before the container is told, so the request that the new key brings about already
    // meets the other learner's session.
    service.switchTo(other);
    container->notifier(sessionControllerProvider).setState(AsyncValue<SessionSnapshot>::data(other));
    // The next learner's key: their pages are asked for anew.
    auto theirs = container->listen(
        communityFeedProvider({ learnerKeyOf(*container), query }), [](const auto&, const auto&) {});
    ASSERT_TRUE(waitUntil([&] { return requests() == 2u; }));
    ASSERT_TRUE(settled(query));
    EXPECT_TRUE(feed(query).isData());
}

} // namespace
