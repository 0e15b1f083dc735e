#include "core/session/account_guard.h"

#include "core/network/http_client.h"
#include "core/network/http_exception.h"
#include "core/network/network_providers.h"
#include "core/persistence/checked_executor.h"
#include "core/persistence/owner_id.h"

namespace kestrine {

AccountGuard::AccountGuard(ProviderContainer& container, qint64 account)
    : _container(&container)
    , _account(account)
    , _gone(std::make_shared<bool>(false))
    , _signedIn(true)
{
}

AccountGuard AccountGuard::ofDevice(ProviderContainer& container)
{
    AccountGuard guard(container, kDevice);
    guard._signedIn = false;
    return guard;
}

std::optional<qint64> AccountGuard::sessionAccount(ProviderContainer& container)
{
    return container.read(sessionAccountProvider);
}

std::optional<AccountGuard> AccountGuard::ofSession(ProviderContainer& container)
{
    const std::optional<qint64> account = sessionAccount(container);
    return account ? std::optional<AccountGuard>(AccountGuard(container, *account)) : std::nullopt;
}

AccountGuard AccountGuard::ofLearner(ProviderContainer& container)
{
    const std::optional<qint64> account = sessionAccount(container);
    return account ? AccountGuard(container, *account) : ofDevice(container);
}

std::optional<qint64> AccountGuard::accountOf(const std::optional<QString>& userId, std::optional<qint64> typedFor)
{
    const std::optional<qint64> named = accountNamedBy(userId);
    return named ? named : typedFor;
}

std::optional<AccountGuard> AccountGuard::ofRow(ProviderContainer& container, const std::optional<QString>& userId)
{
    const std::optional<qint64> session = sessionAccount(container);
    const std::optional<qint64> account = accountOf(userId, session);
    if (!account || account != session) {
        return std::nullopt;
    }
    return AccountGuard(container, *account);
}

bool AccountGuard::isAccountGone(const std::exception_ptr& failure)
{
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

std::optional<QString> AccountGuard::userIdColumn() const
{
    return userIdNaming(_account);
}

bool AccountGuard::holds() const
{
    if (*_gone) {
        return false;
    }
    if (!_container || sessionAccount(*_container).value_or(kDevice) != _account) {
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
    const AccountGuard guard = *this;
    return _container->read(dioProvider)->forAccount(_account, [guard] { return guard.holds(); });
}

std::shared_ptr<Executor> AccountGuard::writesTo(std::shared_ptr<Executor> db) const
{
    const AccountGuard guard = *this;
    return std::make_shared<CheckedExecutor>(std::move(db), [guard] { guard.requireToWrite(); });
}

AccountGuard buildLearnerGuard(Ref& ref)
{
    ref.watch(sessionAccountProvider);
    return AccountGuard::ofLearner(ref.container());
}

std::shared_ptr<HttpClient> buildLearnerDio(Ref& ref)
{
    ref.watch(dioProvider);
    return ref.watch(learnerGuardProvider).client();
}

} // namespace kestrine
