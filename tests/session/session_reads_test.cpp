// Who holds the session reaches code only through the account guard: every spelling by which code
// took the session's account past it (a user's id from a snapshot, however dereferenced, aliased or
// broken over lines; the session's learner or account itself; a client's view for an account; a
// request's account set by hand; the stored user id) no longer compiles outside the session's own
// code. Each is asked here, from code that is none of it, as a constraint that holds only when the
// expression would compile; what the guard itself answers compiles, and so do the tests' keys.
#include "core/network/http_client.h"
#include "core/network/http_types.h"
#include "core/session/account_guard.h"
#include "core/storage/preferences.h"
#include "features/auth/auth_providers.h"
#include "features/auth/domain/entities/session_snapshot.h"
#include "support/app_harness.h"

#include <gtest/gtest.h>

#include <type_traits>

using namespace kestrine;

namespace {

// A session user's id, as a field (`session->user->id`, `value().user->id`, an alias `u.id`).
template <class User>
concept ReadsTheIdAsAField = requires(const User& user)
{
    qint64(user.id);
};
// Its reader, without a key or with one made here.
template <class User>
concept ReadsTheIdWithoutAKey = requires(const User& user)
{
    user.id();
};
template <class User, class Key>
concept ReadsTheIdWithAKeyMadeHere = requires(const User& user)
{
    user.id(Key());
};
// The owner id a snapshot used to tell (`snapshot->ownerId()`).
template <class Snapshot>
concept TellsItsOwner = requires(const Snapshot& snapshot)
{
    snapshot.ownerId();
};
// The session's learner, read from its provider or asked of the guard by its old name.
template <class Session>
concept ShowsItsProvider = requires
{
    Session::provider;
};
template <class Guard>
concept AsksTheSession = requires(ProviderContainer& container)
{
    Guard::sessionAccount(container);
};
template <class Guard>
concept AsksTheSessionsLearner = requires(ProviderContainer& container)
{
    Guard::sessionLearner(container);
};
// A client's view that states an account, made past the guard.
template <class Client>
concept MakesAViewForAnAccount = requires(Client& client)
{
    client.forAccount(qint64(7));
};
// A request's account, set by hand (the field it was, its reader, the field it keeps now).
template <class Request>
concept SetsItsAccountAsAField = requires(Request& request)
{
    request.account = std::optional<qint64>(7);
};
template <class Request>
concept SetsItsAccount = requires(Request& request)
{
    request.account() = std::optional<qint64>(7);
};
template <class Request>
concept SetsItsAccountField = requires(Request& request)
{
    request._account = 7;
};
// The stored session's user id and token in the preferences.
template <class Prefs>
concept ReadsTheStoredUser = requires(const Prefs& prefs)
{
    prefs.sessionUserId();
};
template <class Prefs>
concept ReadsTheStoredToken = requires(const Prefs& prefs)
{
    prefs.legacySessionToken();
};

static_assert(!ReadsTheIdAsAField<UserSession>);
static_assert(!ReadsTheIdWithoutAKey<UserSession>);
static_assert(!ReadsTheIdWithAKeyMadeHere<UserSession, SessionKey>);
static_assert(!std::is_default_constructible_v<SessionKey>);
static_assert(!TellsItsOwner<SessionSnapshot>);
static_assert(!ShowsItsProvider<SessionLearner>);
static_assert(!AsksTheSession<AccountGuard>);
static_assert(!AsksTheSessionsLearner<AccountGuard>);
static_assert(!MakesAViewForAnAccount<HttpClient>);
static_assert(!SetsItsAccountAsAField<HttpRequest>);
static_assert(!SetsItsAccount<HttpRequest>);
static_assert(!SetsItsAccountField<HttpRequest>);
static_assert(!ReadsTheStoredUser<Preferences>);
static_assert(!ReadsTheStoredToken<Preferences>);
// A guard for an account of one's choosing, past the guard's own factories.
static_assert(!std::is_constructible_v<AccountGuard, ProviderContainer&, Learner>);

// The same constraints hold for what is open: they are not false whatever is asked.
template <class User>
concept ReadsTheIdWithTheTestsKey = requires(const User& user)
{
    user.id(SessionKeyInTests::key());
};
template <class User>
concept ShowsItsName = requires(const User& user)
{
    user.displayName();
};
template <class Guard>
concept AnswersWhoseWorkItIs = requires(const Guard& guard)
{
    guard.account();
    guard.ownerId();
    guard.userIdColumn();
    guard.client();
};
template <class Request>
concept ReadsItsAccount = requires(const Request& request)
{
    request.account();
};
static_assert(ReadsTheIdWithTheTestsKey<UserSession>);
static_assert(ShowsItsName<UserSession>);
static_assert(AnswersWhoseWorkItIs<AccountGuard>);
static_assert(ReadsItsAccount<HttpRequest>);

TEST(SessionReads, OnlyTheGuardTellsWhoHoldsTheSession)
{
    // The proof is the compilation of this file; at run time, the guard answers.
    ProviderContainer container({ test::fixedSession(test::signedInSession()) });
    EXPECT_EQ(test::learnerGuardOf(container).account(), 7);
}

} // namespace
