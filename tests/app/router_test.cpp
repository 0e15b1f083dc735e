/*
 * Drives the application's router over its route table, with no window, and checks the resulting
 * location, root slots and branch pages. The fixture's redirect reads a session that the test
 * holds, so a test assigns a new session first and then calls refresh() or navigates to bring the
 * new rules into force. Pushing a page yields a task for the page's result; a test first ends the
 * page by a pop, a replace, a go() or a branch reset and then awaits the task. The last test uses
 * a provider container instead, where a session change reaches the router without a call from the
 * test.
 */
#include "app/app_providers.h"
#include "app/app_redirect.h"
#include "app/app_router.h"
#include "app/app_routes.h"
#include "features/auth/auth_providers.h"

#include "support/app_harness.h"
#include "support/test_environment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// A router over the application's routes whose redirect follows a session the test sets.
class RouterTest : public ::testing::Test {
protected:
    // Read anew at each redirect, but assigning it moves no page by itself. It is declared before
    // the router, so it is destroyed after the router whose redirect reads it.
    AsyncValue<SessionSnapshot> session = AsyncValue<SessionSnapshot>::data(SessionSnapshot::local());
    std::unique_ptr<AppRouter> router;

    void SetUp() override
    {
        // The lambda captures the fixture and not a copy of the session, so later assignments to
        // the member take effect.
        router = std::make_unique<AppRouter>(
            appRoutes(), [this](const QString& path) { return sessionRedirect(session, path); }, "/splash");
    }

    // Refers into the router's own stack: call it again after a navigation instead of keeping the
    // reference. The index is passed on unchecked.
    const std::vector<RouterPage>& branch(int index) const { return router->stack().branches[size_t(index)]; }
    QStringList rootKeys() const
    {
        QStringList keys;
        // The shell slot becomes the word "shell" and other slots give their page key, so
        // comparing one list checks both the number and the order of the root slots.
        for (const RootSlot& slot : router->stack().root) {
            keys << (slot.isShell ? QStringLiteral("shell") : slot.page.key);
        }
        return keys;
    }
};

TEST_F(RouterTest, StartsAtTheSplashAndRedirectsTheLocalLearnerToNotes)
{
    // The test has not navigated: building the router already took /splash through the redirect.
    EXPECT_EQ(router->location(), "/notes");
    EXPECT_EQ(rootKeys(), QStringList { "shell" });
    EXPECT_EQ(router->currentBranch(), 0);
    ASSERT_EQ(branch(0).size(), 1u);
    EXPECT_EQ(branch(0)[0].state.name, "notes");
}

TEST_F(RouterTest, GoReplacesThePagesAndKeepsOtherBranches)
{
    router->go("/profile/settings");
    EXPECT_EQ(router->location(), "/profile/settings");
    // Settings lives on branch 4, so go() changes the current branch as well as the page. Branch 0
    // keeps its one page.
    EXPECT_EQ(router->currentBranch(), 4);
    ASSERT_EQ(branch(4).size(), 1u); // siblings: the profile page is not below settings
    EXPECT_EQ(branch(0).size(), 1u);

    router->goBranch(0);
    EXPECT_EQ(router->location(), "/notes");
    router->goBranch(4);
    EXPECT_EQ(router->location(), "/profile/settings");
    // With true the branch goes back to its first page, /profile. Without it, as two lines above,
    // the branch returns as it was left, on settings.
    router->goBranch(4, true);
    EXPECT_EQ(router->location(), "/profile");
    ASSERT_EQ(branch(4).size(), 1u);

    // A full-screen location leaves the shell.
    router->go("/bookshelf");
    EXPECT_EQ(rootKeys(), QStringList { "/bookshelf" });
    EXPECT_FALSE(router->stack().hasShell());
}

TEST_F(RouterTest, PushedPagesResolveWithWhatTheyPopWith)
{
    // The type asked for here is the one put into the std::any at pop(): 42 goes in as an int and
    // comes out of the awaited task.
    auto reader = router->pushFor<int>("/documents/d1/read?offset=3");
    EXPECT_EQ(router->location(), "/documents/d1/read?offset=3");
    EXPECT_EQ(rootKeys().size(), 2);
    EXPECT_TRUE(router->canPop());
    router->pop(std::any(42));
    EXPECT_EQ(test::await(std::move(reader)), 42);
    EXPECT_EQ(router->location(), "/notes");

    // Within the shell a pushed tab location stacks on its branch.
    auto login = router->push("/login");
    // The login page belongs to branch 4, so pushing it moves the current branch from 0 to 4.
    EXPECT_EQ(router->currentBranch(), 4);
    auto settings = router->push("/profile/settings");
    // Login and settings make two: no profile page was slipped in beneath them.
    EXPECT_EQ(branch(4).size(), 2u);
    router->pop();
    EXPECT_FALSE(test::await(std::move(settings)).has_value());
    EXPECT_EQ(router->location(), "/login");

    // Pages removed by a go() resolve with none; other branches keep theirs until they are reset.
    auto quiz = router->push("/documents/d1/quiz");
    // This removes the quiz, but login stays open on branch 4. Its task is therefore awaited last,
    // after the reset has removed the page; before that the page would still have no result.
    router->go("/notes");
    EXPECT_FALSE(test::await(std::move(quiz)).has_value());
    EXPECT_FALSE(router->canPop());
    router->goBranch(4);
    EXPECT_EQ(router->location(), "/login");
    router->goBranch(4, true);
    EXPECT_EQ(router->location(), "/profile");
    EXPECT_FALSE(test::await(std::move(login)).has_value());
}

TEST_F(RouterTest, ReplaceSwapsTheTopPage)
{
    auto first = router->push("/documents/d1/study");
    router->replace("/documents/d1/cards");
    // A replaced page ends like one popped without a value, and the root still holds two slots,
    // the shell and the new page.
    EXPECT_FALSE(test::await(std::move(first)).has_value());
    EXPECT_EQ(router->location(), "/documents/d1/cards");
    EXPECT_EQ(rootKeys().size(), 2);
}

TEST_F(RouterTest, DirectRoutesStackOnTheNavigatorTheyCameFrom)
{
    // A null widget is enough, since the test looks at the stack and not at the page's content.
    auto preview = router->push(adaptiveRoute<QString>([](const PageContext&) { return nullptr; }));
    EXPECT_EQ(rootKeys().size(), 2);
    EXPECT_EQ(router->location(), "/notes"); // a direct page has no location of its own
    router->pop(std::any(QStringLiteral("done")));
    EXPECT_EQ(test::await(std::move(preview)), QStringLiteral("done"));
}

TEST_F(RouterTest, SessionRulesApplyToEveryNavigation)
{
    router->go("/community");
    EXPECT_EQ(router->location(), "/community");
    router->go("/community/note/3?tab=comments");
    EXPECT_EQ(router->location(), "/login");
    // A push passes the same session rules as go(): publishing leads the local learner to the
    // login page too.
    auto publish = router->push("/community/publish");
    EXPECT_EQ(router->location(), "/login");

    // With false the member is held at the onboarding page, and asking for /login leads back
    // there. The session is assigned before refresh(), because refresh() applies whatever the
    // member holds at that moment.
    session = AsyncValue<SessionSnapshot>::data(test::signedInSession(false));
    router->refresh();
    EXPECT_EQ(router->location(), "/onboarding/level");
    router->go("/login");
    EXPECT_EQ(router->location(), "/onboarding/level");

    session = AsyncValue<SessionSnapshot>::data(test::signedInSession(true));
    router->refresh();
    EXPECT_EQ(router->location(), "/notes");
    router->go("/register");
    EXPECT_EQ(router->location(), "/profile");

    session = AsyncValue<SessionSnapshot>::loading();
    router->refresh();
    EXPECT_EQ(router->location(), "/splash");
    (void)publish;
}

TEST_F(RouterTest, UnknownLocationsAndRedirectLoopsShowAnErrorPage)
{
    router->go("/forgot-password");
    ASSERT_EQ(router->stack().root.size(), 1u);
    // A reference into the router's stack, still good below because the later cases build routers
    // of their own and leave this one alone.
    const RouterPage& missing = router->stack().root.back().page;
    EXPECT_TRUE(missing.isError());
    EXPECT_EQ(missing.state.error, "no routes for location: /forgot-password");

    // Each step sends on to the next location: more than five in a row is an error.
    AppRouter chain(
        appRoutes(),
        [](const QString& path) -> std::optional<QString> {
            // mid(1) drops the slash, so "/0" gives 0. With n < 6 the path runs /0, /1 and so on
            // to /6, which is six redirects, one more than allowed.
            const int n = path.mid(1).toInt();
            return n < 6 ? std::optional<QString>("/" + QString::number(n + 1)) : std::nullopt;
        },
        "/0");
    EXPECT_TRUE(chain.stack().root.back().page.state.error.startsWith("too many redirects /0 => /1"));
    // Five redirects are still fine (they end on an unknown location here).
    AppRouter five(
        appRoutes(),
        [](const QString& path) -> std::optional<QString> {
            const int n = path.mid(1).toInt();
            // With n < 5 the chain stops at /5 after exactly five redirects. The error then names
            // the unknown location and not the redirects, which pins the limit from below.
            return n < 5 ? std::optional<QString>("/" + QString::number(n + 1)) : std::nullopt;
        },
        "/0");
    EXPECT_EQ(five.stack().root.back().page.state.error, "no routes for location: /5");

    // /a leads to /b and back to /a. The repeated location gets a message of its own, distinct
    // from the one for too many steps.
    AppRouter loop(
        appRoutes(),
        [](const QString& path) -> std::optional<QString> { return path == "/a" ? QString("/b") : QString("/a"); },
        "/a");
    EXPECT_TRUE(loop.stack().root.back().page.state.error.startsWith("redirect loop detected"));
}

TEST(AppRouterProvider, RefreshesOnEverySessionChange)
{
    ProviderContainer container({ test::fixedSession(std::nullopt) });
    auto router = container.read(appRouterProvider);
    EXPECT_EQ(router->location(), "/splash");
    EXPECT_EQ(router->refreshCount(), 0);

    container.notifier(sessionControllerProvider).setState(AsyncValue<SessionSnapshot>::data(SessionSnapshot::local()));
    // The refresh is counted as soon as the state is set, while the new location is waited for
    // with waitUntil().
    EXPECT_EQ(router->refreshCount(), 1);
    EXPECT_TRUE(test::waitUntil([&] { return router->location() == "/notes"; }));

    container.notifier(sessionControllerProvider).setState(AsyncValue<SessionSnapshot>::data(SessionSnapshot::empty()));
    EXPECT_TRUE(test::waitUntil([&] { return router->location() == "/login"; }));
    EXPECT_EQ(router->refreshCount(), 2);
    EXPECT_EQ(container.read(appRouterProvider), router); // one router for the run
}

} // namespace
