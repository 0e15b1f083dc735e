#pragma once

#include "core/errors/app_failure.h"
#include "core/identity/session_learner.h"
#include "core/providers/providers.h"

#include <QPointer>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace kestrine {

class Executor;
class HttpClient;
class SessionController;
class SyncQueueCoordinator;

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

// Work that begins for whoever holds the session when it begins, without a screen: the session
// controller's own (the device's binding after a sign-in, the reload of the user) and the runs of the
// sync queue. Only they make one, so only they bind work to the learner of the moment
// (`AccountGuard::ofLearner`, `ofSession`); a screen's work takes the key its learner watcher handed
// it (`LearnerKey::guard`), and that never compiles another way.
class BackgroundWork final {
private:
    BackgroundWork() = default;

    friend class SessionController;
    friend class SyncQueueCoordinator;
    // Tests bind their work as the background work does (tests/support).
    friend struct BackgroundWorkInTests;
};

// A piece of work bound to the learner it began for (a `Learner`: an account, nobody, the local
// learner, or a session still loading). Its requests go out only through `client()`, which states
// the work's account on each of them (so only that account's token goes on; the device's own work
// carries at most the device's anonymous token) and sends nothing once the learner no longer holds
// the session; its rows take their owner from the guard's conversions and its writes go through
// `writesTo`, which refuses them from then on. Both ask `holds()`. Once the learner was found gone
// the guard stays so, even when the account signs in again: the work stops and that account's next
// work starts afresh. Copies share that state.
//
// This is the one place that reads who holds the session for account work (`SessionLearner`, which
// the token of every request asks too); screens may read the session to show who is signed in.
class AccountGuard final {
public:
    // Bound to nothing: never holds.
    AccountGuard() = default;

    // Bound to whoever uses the application now, for background work.
    static AccountGuard ofLearner(ProviderContainer& container, BackgroundWork);
    // Bound to the learner of the session when it works with the service (an account, or a session
    // without a user); none while the session loads and for the local learner. For background work.
    static std::optional<AccountGuard> ofSession(ProviderContainer& container, BackgroundWork);
    // As ofLearner, for a provider that is built again whenever the session's learner changes. Each
    // change also lets go, on the next turn, of the family members whose learner's stay it ended
    // (`LearnerKey::hasEnded`).
    static AccountGuard watchLearner(Ref& ref);
    // Whether a failure is the end of the account's session (a request refused unsent, or a write
    // refused: AccountWriteRefused), rather than a failure of the work itself.
    static bool isAccountGone(const std::exception_ptr& failure);

    const Learner& learner() const { return _learner; }
    // An account of the service, as the session snapshot says it (`Learner::isSignedIn`).
    bool isSignedIn() const { return _learner.isSignedIn(); }
    // An account, or a session without a user (`Learner::usesService`).
    bool usesService() const { return _learner.usesService(); }
    // This guard for work with the service only (as ofSession answers it): none for the local
    // learner and a loading session.
    std::optional<AccountGuard> forService() const
    {
        return usesService() ? std::optional<AccountGuard>(*this) : std::nullopt;
    }
    // The account; none for the local learner, nobody and a loading session.
    std::optional<qint64> account() const { return _learner.account(); }
    // The owners the work's rows name (`Learner`'s conversions).
    qint64 ownerId() const { return _learner.ownerId(); }
    std::optional<QString> userIdColumn() const { return _learner.userIdColumn(); }
    qint64 materialsUserId() const { return _learner.materialsUserId(); }

    // Whether the work may change a row of the notes library (a folder, a note) whose user id column
    // is `rowUserId`: the row names this account, or no account (a row of nobody, or of the local
    // learner, goes with whoever works on it).
    bool mayChange(const std::optional<QString>& rowUserId) const;
    // The guard that work on such a row goes on under: this one while it holds and may change the
    // row; none for another account's row, or once this one has gone.
    std::optional<AccountGuard> forRow(const std::optional<QString>& rowUserId) const;
    // As forRow, for a request: throws HttpException::accountChanged (nothing sent) instead of none.
    AccountGuard requireForRow(const std::optional<QString>& rowUserId) const;
    // The guard an upload of such a row's files goes out under: forRow, for work with the service
    // only; none otherwise, and the files stay here with the note, for its account's next push.
    std::optional<AccountGuard> uploadsForRow(const std::optional<QString>& rowUserId) const;
    // The account a change of such a row, made in this work, is queued for: the account the row
    // names (the one it was written or pulled for), whoever made the change; else this work's, when
    // it works with the service; none for the local learner's change of a row of no account, and for
    // one made while the session loaded. The guard returned holds only while that account is the
    // session's: the change waits for it whatever the session does meanwhile.
    std::optional<AccountGuard> ofChange(const std::optional<QString>& rowUserId) const;

    // Whether the learner is still the session's (and always was since the guard was made).
    bool holds() const;
    // Whether `other` is this guard or a copy of it (made by the same factory call: one learner's one
    // stay in the session).
    bool isCopyOf(const AccountGuard& other) const { return _gone == other._gone; }
    // Whether the stay the guard was made for has ended: it no longer holds, or it was made while the
    // session loaded and the session has loaded since (the device's own work still holds then).
    bool stayEnded() const;
    // Before a request: throws HttpException::accountChanged unless the learner holds.
    void require() const;
    // Before a write of what came for the account: throws AccountWriteRefused unless it holds.
    void requireToWrite() const;
    // The shared client for this learner: every request states its account and is asked about first.
    std::shared_ptr<HttpClient> client() const;
    // Statements through `db`, each write asked about first (`requireToWrite`), those inside a
    // transaction too.
    std::shared_ptr<Executor> writesTo(std::shared_ptr<Executor> db) const;

private:
    AccountGuard(ProviderContainer& container, Learner learner);
    // Who holds the session now (`SessionLearner`).
    static Learner sessionLearner(ProviderContainer& container);

    QPointer<ProviderContainer> _container;
    Learner _learner = Learner::loading();
    std::shared_ptr<bool> _gone = std::make_shared<bool>(true);
};

// The guard of whoever uses the application (`AccountGuard::ofLearner`), made again whenever the
// session's account changes: repositories and services of the learner's data are built from it,
// so each keeps the account it was built for, and its requests and writes stop once that has gone.
inline const Provider<AccountGuard> learnerGuardProvider(AccountGuard::watchLearner);

// The shared client of the learner of the moment (`learnerGuardProvider`'s client): the remote
// services that need the session are built on it.
std::shared_ptr<HttpClient> buildLearnerDio(Ref& ref);
inline const Provider<std::shared_ptr<HttpClient>> learnerDioProvider(buildLearnerDio);

} // namespace kestrine
