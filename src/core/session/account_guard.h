#pragma once

#include "core/errors/app_failure.h"
#include "core/providers/providers.h"

#include <QPointer>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace kestrine {

class Executor;
class HttpClient;

// Who holds the session, as the one answer that both the token of a request and the account-bound
// work ask: the signed-in account's user id; -1 for a loaded session without a user; none while the
// session loads and for the local learner. Changes only when the account does. Defined beside the
// session controller, which publishes it (`signedInAccount`, features/auth/auth_providers.cpp).
extern const Provider<std::optional<qint64>> sessionAccountProvider;

// A write of account work refused because the account it was for no longer holds the session: what
// came from the service for that account is not stored. (A request refused for the same reason is
// HttpException::accountChanged: nothing was sent.) The text form is the sentence screens show.
class AccountWriteRefused final : public AppException {
public:
    AccountWriteRefused()
        : AppException(QStringLiteral("登录的账号已切换，收到的内容未保存"))
    {
    }
    QString toString() const override { return message(); }
};

// A piece of work bound to the learner it began for: a signed-in account, or the device itself
// (the local learner, `kDevice`). Its requests go out only through `client()`, which states the
// account on each of them (so only that account's token goes on, and for the device at most its
// anonymous token) and sends nothing once the account no longer holds the session; its rows take
// their owner from `ownerId()` / `userIdColumn()` and its writes go through `writesTo`, which
// refuses them from then on. Both ask `holds()`. Once the account was found gone the guard stays
// so, even when the account signs in again: the work stops and that account's next work starts
// afresh. Copies share that state.
//
// This is the one place that reads who holds the session for account work (`sessionAccountProvider`,
// which the token of every request asks too); screens may read the session to show who is signed in.
class AccountGuard final {
public:
    // The account of the local learner's work: the device, whose requests carry at most its
    // anonymous token. It holds while nobody is signed in.
    static constexpr qint64 kDevice = -1;

    // Bound to nothing: never holds.
    AccountGuard() = default;
    // Bound to a signed-in account.
    AccountGuard(ProviderContainer& container, qint64 account);
    // Bound to the device: the local learner's work.
    static AccountGuard ofDevice(ProviderContainer& container);

    // The account the session holds now (`sessionAccountProvider`).
    static std::optional<qint64> sessionAccount(ProviderContainer& container);
    // Bound to the account the session holds now; none when nobody is signed in.
    static std::optional<AccountGuard> ofSession(ProviderContainer& container);
    // Bound to whoever uses the application now: the signed-in account, else the device.
    static AccountGuard ofLearner(ProviderContainer& container);
    // The account that a row's work is for: the account its user id column names (the one it was
    // written or pulled for), else `typedFor` (the account signed in when the change was made: a row
    // of the local learner goes with whoever changed it); none when neither names one.
    static std::optional<qint64> accountOf(const std::optional<QString>& userId, std::optional<qint64> typedFor);
    // The guard of a row's account (`accountOf` with the session's account as `typedFor`) if that
    // account holds the session now; none otherwise (another account's row, or nobody signed in).
    static std::optional<AccountGuard> ofRow(ProviderContainer& container, const std::optional<QString>& userId);
    // Whether a failure is the end of the account's session (a request refused unsent, or a write
    // refused: AccountWriteRefused), rather than a failure of the work itself.
    static bool isAccountGone(const std::exception_ptr& failure);

    qint64 account() const { return _account; }
    bool isDevice() const { return _account == kDevice; }
    // Bound to an account that held the session, not to the local learner (a loaded session without
    // a user counts as signed in, with the owner id -1).
    bool isSignedIn() const { return _signedIn; }
    // The owner of the learner rows the work writes: the account, -1 for the local learner.
    qint64 ownerId() const { return _account; }
    // The text user id column of the folders and notes it writes: none for the local learner.
    std::optional<QString> userIdColumn() const;
    // Whether the account is still the session's (and always was since the guard was made).
    bool holds() const;
    // Before a request: throws HttpException::accountChanged unless the account holds.
    void require() const;
    // Before a write of what came for the account: throws AccountWriteRefused unless it holds.
    void requireToWrite() const;
    // The shared client for this account: every request states it and is asked about first.
    std::shared_ptr<HttpClient> client() const;
    // Statements through `db`, each write asked about first (`requireToWrite`), those inside a
    // transaction too.
    std::shared_ptr<Executor> writesTo(std::shared_ptr<Executor> db) const;

private:
    QPointer<ProviderContainer> _container;
    qint64 _account = kDevice;
    std::shared_ptr<bool> _gone = std::make_shared<bool>(true);
    bool _signedIn = false;
};

// The guard of whoever uses the application (`AccountGuard::ofLearner`), made again whenever the
// session's account changes: repositories and services of the learner's data are built from it,
// so each keeps the account it was built for, and its requests and writes stop once that has gone.
AccountGuard buildLearnerGuard(Ref& ref);
inline const Provider<AccountGuard> learnerGuardProvider(buildLearnerGuard);

// The shared client of the learner of the moment (`learnerGuardProvider`'s client): the remote
// services that need the session are built on it.
std::shared_ptr<HttpClient> buildLearnerDio(Ref& ref);
inline const Provider<std::shared_ptr<HttpClient>> learnerDioProvider(buildLearnerDio);

} // namespace kestrine
