/*
 * Ties a piece of work to the learner who held the session when it began, and stops it once that
 * learner is found gone. The factories read the session's learner and pair it with a fresh shared
 * flag; holds() compares that learner with the present one and sets the flag on the first
 * mismatch. forRow() and the callbacks given to the HTTP client and the executor go back to
 * holds(), so one copy finding the learner gone ends the others too.
 */
#include "core/session/account_guard.h"

#include "core/network/http_client.h"
#include "core/network/http_exception.h"
#include "core/network/network_providers.h"
#include "core/persistence/checked_executor.h"

namespace kestrine {

// Each construction allocates its own flag, while copying a guard shares it: two guards made
// separately for one account are not copies of each other to isCopyOf().
AccountGuard::AccountGuard(ProviderContainer& container, Learner learner)
    : _container(&container)
    , _learner(learner)
    , _gone(std::make_shared<bool>(false))
{
}

Learner AccountGuard::sessionLearner(ProviderContainer& container)
{
    return container.read(SessionLearner::provider);
}

AccountGuard AccountGuard::ofLearner(ProviderContainer& container, BackgroundWork)
{
    return AccountGuard(container, sessionLearner(container));
}

std::optional<AccountGuard> AccountGuard::ofSession(ProviderContainer& container, BackgroundWork)
{
    const Learner learner = sessionLearner(container);
    return learner.usesService() ? std::optional<AccountGuard>(AccountGuard(container, learner)) : std::nullopt;
}

bool AccountGuard::isAccountGone(const std::exception_ptr& failure)
{
    // The type inside an exception_ptr can be matched only by throwing it again, so `failure` must
    // not be null.
    try {
        std::rethrow_exception(failure);
    } catch (const HttpException& error) {
        return error.isAccountChanged();
    } catch (const AccountWriteRefused&) {
        return true;
    } catch (...) {
        return false;
    }
}

bool AccountGuard::mayChange(const std::optional<QString>& rowUserId) const
{
    const Learner named = Learner::namedBy(rowUserId);
    return !named.isSignedIn() || named == _learner;
}

std::optional<AccountGuard> AccountGuard::forRow(const std::optional<QString>& rowUserId) const
{
    return holds() && mayChange(rowUserId) ? std::optional<AccountGuard>(*this) : std::nullopt;
}

AccountGuard AccountGuard::requireForRow(const std::optional<QString>& rowUserId) const
{
    const std::optional<AccountGuard> guard = forRow(rowUserId);
    if (!guard) {
        throw HttpException::accountChanged(QUrl());
    }
    return *guard;
}

std::optional<AccountGuard> AccountGuard::uploadsForRow(const std::optional<QString>& rowUserId) const
{
    return usesService() ? forRow(rowUserId) : std::nullopt;
}

std::optional<AccountGuard> AccountGuard::ofChange(const std::optional<QString>& rowUserId) const
{
    // A guard bound to nothing, or one whose container has been destroyed, has no session to tie a
    // change to.
    if (!_container) {
        return std::nullopt;
    }
    const Learner named = Learner::namedBy(rowUserId);
    // In work of account 7, a row naming 9 yields a new guard for 9 with its own flag. A row
    // naming 7 or no account falls through to this guard, which is returned without asking
    // holds(), so the change can still be queued after 7 has left.
    if (named.isSignedIn() && named != _learner) {
        // Another account's row: the change is that account's, made here by whoever is signed in.
        return AccountGuard(*_container, named);
    }
    return usesService() ? std::optional<AccountGuard>(*this) : std::nullopt;
}

bool AccountGuard::holds() const
{
    // Tested before the session is read, so account 7 signing in again does not revive a guard
    // that already found it gone.
    if (*_gone) {
        return false;
    }
    // The device's own work (the local learner's, a loading session's, a session's without a user)
    // holds while no account does: its requests carry the device's token either way.
    if (!_container || sessionLearner(*_container).ownerId() != _learner.ownerId()) {
        *_gone = true;
        return false;
    }
    return true;
}

bool AccountGuard::stayEnded() const
{
    // Must come first: a true answer also proves that the container is alive, and the return below
    // dereferences it.
    if (!holds()) {
        return true;
    }
    return _learner.kind() == Learner::Kind::loading && sessionLearner(*_container).kind() != Learner::Kind::loading;
}

void AccountGuard::require() const
{
    if (!holds()) {
        throw HttpException::accountChanged(QUrl());
    }
}

void AccountGuard::requireToWrite() const
{
    if (!holds()) {
        throw AccountWriteRefused();
    }
}

std::shared_ptr<HttpClient> AccountGuard::client() const
{
    if (!_container) {
        throw HttpException::accountChanged(QUrl());
    }
    // The callback captures a copy, not `this`, because the client may outlive this object; the
    // copy shares the flag.
    const AccountGuard guard = *this;
    return _container->read(dioProvider)->forAccount(_learner.ownerId(), [guard] { return guard.holds(); });
}

std::shared_ptr<Executor> AccountGuard::writesTo(std::shared_ptr<Executor> db) const
{
    const AccountGuard guard = *this;
    return std::make_shared<CheckedExecutor>(std::move(db), [guard] { guard.requireToWrite(); });
}

AccountGuard AccountGuard::watchLearner(Ref& ref)
{
    // Weak, so that a late notice does not touch a destroyed container.
    const QPointer<ProviderContainer> container = &ref.container();
    // Once the turn's changes have settled (a sign-out and a sign-in of one turn are one change):
    // what was kept for a stay that ended goes as soon as nothing uses it.
    ref.listen(SessionLearner::provider, [container](const auto&, const auto&) {
        if (container) {
            container->releaseEndedLater();
        }
    });
    return AccountGuard(ref.container(), ref.watch(SessionLearner::provider));
}

std::shared_ptr<HttpClient> buildLearnerDio(Ref& ref)
{
    // client() only reads dioProvider, which records no dependency; this watch is what rebuilds
    // the learner's client when the shared one changes.
    ref.watch(dioProvider);
    return ref.watch(learnerGuardProvider).client();
}

} // namespace kestrine
