/*
 * Ties work to the account it was started for. A guard keeps an account number and compares it
 * with the session's current one each time it is asked; the throwing checks, the HTTP client and
 * the executor it hands out all rely on holds(). Once a check has failed, the guard stays failed.
 */
#include "core/network/http_client.h"
#include "core/network/http_exception.h"
#include "core/network/network_providers.h"
#include "core/persistence/checked_executor.h"
#include "features/auth/auth_providers.h"

namespace kestrine {

AccountGuard::AccountGuard(ProviderContainer& container, qint64 account)
    : _container(&container)
    , _account(account)
    , _gone(std::make_shared<bool>(false))
{
}

std::optional<qint64> signedInAccount(const AsyncValue<SessionSnapshot>& session)
{
    const std::optional<SessionSnapshot>& snapshot = session.valueOrNull();
    // A session still without a value and the local learner have no account. A snapshot without a
    // user passes this test and answers its ownerId().
    if (!snapshot || (snapshot->user && snapshot->user->isLocal)) {
        return std::nullopt;
    }
    return snapshot->ownerId();
}

std::optional<qint64> AccountGuard::sessionAccount(ProviderContainer& container)
{
    return signedInAccount(container.read(sessionControllerProvider));
}

std::optional<AccountGuard> AccountGuard::ofSession(ProviderContainer& container)
{
    const std::optional<qint64> account = sessionAccount(container);
    return account ? std::optional<AccountGuard>(AccountGuard(container, *account)) : std::nullopt;
}

bool AccountGuard::isAccountGone(const std::exception_ptr& failure)
{
    // The failure must not be null, as rethrow_exception requires an exception. Both kinds that
    // the guard's own checks throw are recognised.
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

bool AccountGuard::holds() const
{
    // The flag is shared between copies and never reset. A guard for account 7 that was asked
    // while 8 held the session keeps failing after 7 signs in again.
    if (*_gone) {
        return false;
    }
    // An empty optional differs from any number, so a session without an account also ends the
    // guard.
    if (!_container || sessionAccount(*_container) != _account) {
        *_gone = true;
        return false;
    }
    return true;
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
    // The callback holds a copy of the guard, so it may outlive this object and still shares the
    // flag.
    const AccountGuard guard = *this;
    return _container->read(dioProvider)->forAccount(_account, [guard] { return guard.holds(); });
}

std::shared_ptr<Executor> AccountGuard::writesTo(std::shared_ptr<Executor> db) const
{
    const AccountGuard guard = *this;
    return std::make_shared<CheckedExecutor>(std::move(db), [guard] { guard.requireToWrite(); });
}

} // namespace kestrine
