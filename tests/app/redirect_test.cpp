/*
 * Checks the rule that decides, from the session's state and the path asked for, whether the
 * router goes somewhere else. The rule is called as a plain function: no router or window takes
 * part, and a table lists session, path and expected target. Sessions are built once as loading,
 * failed or loaded values and shared by the rows.
 */
#include "app/app_redirect.h"

#include "support/app_harness.h"

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

AsyncValue<SessionSnapshot> loading()
{
    return AsyncValue<SessionSnapshot>::loading();
}
// Wraps a snapshot as a session that has finished loading.
AsyncValue<SessionSnapshot> value(SessionSnapshot snapshot)
{
    return AsyncValue<SessionSnapshot>::data(std::move(snapshot));
}

TEST(SessionRedirect, FollowsTheSessionRules)
{
    // An error that carries no earlier value, so the rule has no session to read and treats it
    // like loading.
    const auto failed = AsyncValue<SessionSnapshot>::error(std::make_exception_ptr(std::runtime_error("x")));
    const auto local = value(SessionSnapshot::local());
    const auto nobody = value(SessionSnapshot::empty());
    // The flag separates a signed-in user who still has to choose a level from one who is done
    // with onboarding.
    const auto onboarding = value(test::signedInSession(false));
    const auto member = value(test::signedInSession(true));
    // Reloading keeps the last value: the rules still read it.
    const auto reloadingLocal = local.asLoading();

    // `expected` is the new location, or none when the path may stay as it is.
    struct Case {
        const char* what;
        AsyncValue<SessionSnapshot> session;
        QString path;
        std::optional<QString> expected;
    };
    // Paths below "/community" are compared by whole segments: for the local learner
    // "/community/publish" leads to login, while "/communityx" shares just the letters and stays.
    const std::vector<Case> cases {
        { "loading, splash stays", loading(), "/splash", std::nullopt },
        { "loading, notes to splash", loading(), "/notes", "/splash" },
        { "loading, login to splash", loading(), "/login", "/splash" },
        { "error without value to splash", failed, "/community", "/splash" },
        { "no user, login stays", nobody, "/login", std::nullopt },
        { "no user, notes to login", nobody, "/notes", "/login" },
        { "no user, register to login", nobody, "/register", "/login" },
        { "onboarding, level stays", onboarding, "/onboarding/level", std::nullopt },
        { "onboarding, login held", onboarding, "/login", "/onboarding/level" },
        { "onboarding, notes held", onboarding, "/notes", "/onboarding/level" },
        { "member, login to profile", member, "/login", "/profile" },
        { "member, register to profile", member, "/register", "/profile" },
        { "member, splash to notes", member, "/splash", "/notes" },
        { "member, level to notes", member, "/onboarding/level", "/notes" },
        { "member, community note stays", member, "/community/note/5", std::nullopt },
        { "member, reader stays", member, "/documents/d/read", std::nullopt },
        { "local, login stays", local, "/login", std::nullopt },
        { "local, register stays", local, "/register", std::nullopt },
        { "local, splash to notes", local, "/splash", "/notes" },
        { "local, level to notes", local, "/onboarding/level", "/notes" },
        { "local, community tab stays", local, "/community", std::nullopt },
        { "local, publish to login", local, "/community/publish", "/login" },
        { "local, note detail to login", local, "/community/note/12", "/login" },
        { "local, profile settings stay", local, "/profile/settings", std::nullopt },
        { "local, communityX is not under community", local, "/communityx", std::nullopt },
        { "reloading local, splash to notes", reloadingLocal, "/splash", "/notes" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sessionRedirect(c.session, c.path), c.expected) << c.what;
    }
}

} // namespace
