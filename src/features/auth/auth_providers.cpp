/*
 * Holds the application's session state and builds the account services behind it.
 * SessionController::build restores the stored session within a time limit, and settles on the
 * local learner when the repository cannot be built, the restore throws or time runs out. Later
 * calls go through the AuthRepository and publish the snapshot it returns; work done for an
 * AccountGuard is checked again before publishing, so a late answer cannot replace another
 * account's session. Other code sees the state as a Learner and a settled flag.
 */
#include "features/auth/auth_providers.h"

#include "core/async/with_timeout.h"
#include "core/errors/app_failure.h"
#include "core/identity/identity_providers.h"
#include "core/network/network_providers.h"
#include "core/persistence/persistence_providers.h"
#include "core/platform/platform_providers.h"
#include "core/providers/clock_provider.h"
#include "core/session/account_guard.h"
#include "features/auth/data/repositories/auth_repository_impl.h"
#include "platform/startup_marks.h"

#include <QLoggingCategory>

namespace kestrine {

// The default threshold is warning, so the info line about a slow restore appears only when
// logging rules enable that level.
Q_LOGGING_CATEGORY(lcSession, "kestrine.session", QtWarningMsg)

QCoro::Task<SessionSnapshot> SessionController::build()
{
    // The listener is connected before the first co_await, so an expiry that lands during the
    // restore is counted.
    auto counter = ref().read(sessionExpiredProvider);
    auto connection = std::make_shared<QMetaObject::Connection>(
        QObject::connect(counter.get(), &SessionExpiredCounter::changed, counter.get(), [this](int) {
            ++_expiries;
            setSnapshot(SessionSnapshot::local());
        }));
    // The connection's context object is the counter, so Qt would keep it after the controller is
    // gone, and the lambda would use a dangling this. A rebuild would also leave a second listener
    // that counts each expiry twice.
    ref().onDispose([connection] { QObject::disconnect(*connection); });

    auto clock = ref().read(clockProvider);
    // Compared after the restore: with 2 here and 3 afterwards, an expiry came in between and a
    // signed-in result is discarded. A result that is not signed in is kept.
    const int expiriesBefore = _expiries;
    std::shared_ptr<AuthRepository> repository;
    try {
        // Watched: a rebuilt repository (after a restore from backup) runs this again.
        repository = ref().watch(authRepositoryProvider);
    } catch (...) {
        qCWarning(lcSession) << "no account repository; continuing as the local learner";
        co_return SessionSnapshot::local();
    }

    // The limit covers both steps of restoreWithFallback together, not each one. An empty result
    // means that time ran out.
    auto restoring = withTimeout(restoreWithFallback(repository), clock, kRestoreLimit);
    std::optional<SessionSnapshot> restored = co_await std::move(restoring);
    platform::markStartup("session restored");
    if (!restored) {
        // The late result is dropped, but the stored session stays: a keyring that waits for its
        // unlock password is the usual cause, and it must not sign the learner out for good.
        qCInfo(lcSession) << "session restore took too long; continuing as the local learner";
        co_return SessionSnapshot::local();
    }
    if (_expiries != expiriesBefore && restored->isSignedIn()) {
        // The service rejected the session while we were restoring it: the expiry wins.
        co_return SessionSnapshot::local();
    }
    co_return *restored;
}

QCoro::Task<SessionSnapshot> SessionController::restoreWithFallback(std::shared_ptr<AuthRepository> repository)
{
    try {
        // The signed-in session is tried first; the anonymous one is asked for only when the first
        // answer is not signed in.
        SessionSnapshot snapshot = co_await repository->restoreSession();
        if (snapshot.isSignedIn()) {
            co_return snapshot;
        }
        // Awaited inside the try, so that a failure of the anonymous restore is caught here too.
        // Returning the result this way means build sees a local snapshot instead of an exception.
        co_return co_await repository->restoreAnonymousSession();
    } catch (...) {
        qCWarning(lcSession) << "session restore failed; continuing as the local learner";
        co_return SessionSnapshot::local();
    }
}

QCoro::Task<> SessionController::login(QString account, QString captchaToken, QString password)
{
    auto repository = ref().read(authRepositoryProvider);
    // The order matters: the stored session is cleared before the request goes out, and the
    // snapshot is published only after the login succeeded. If the login throws, the state, the
    // prompt setting and the device binding are left alone.
    co_await ref().read(sessionStoreProvider)->clear();
    SessionSnapshot snapshot
        = co_await repository->login(std::move(account), std::move(captchaToken), std::move(password));
    setSnapshot(std::move(snapshot));
    ref().read(loginPromptProvider)->setMuted(false);
    // Once the session is the account's: the binding goes out with its token, for it.
    co_await repository->bindAnonymousDevice(AccountGuard::ofLearner(ref().container(), BackgroundWork()));
}

// Publishes no snapshot, so the session state stays as it was; signing in is a separate call to
// login.
QCoro::Task<> SessionController::registerAccount(QString email, QString nickname, QString password, QString username)
{
    auto repository = ref().read(authRepositoryProvider);
    co_await repository->registerAccount(
        std::move(email), std::move(nickname), std::move(password), std::move(username));
}

QCoro::Task<> SessionController::completeOnboarding(int level)
{
    auto repository = ref().read(authRepositoryProvider);
    setSnapshot(co_await repository->completeOnboarding(level));
}

QCoro::Task<> SessionController::fetchMe()
{
    // The guard is made before the request is sent, so it stands for the learner at the time of
    // the call, not at the time of the answer.
    co_await fetchMe(AccountGuard::ofLearner(ref().container(), BackgroundWork()));
}

QCoro::Task<> SessionController::fetchMe(AccountGuard account)
{
    auto repository = ref().read(authRepositoryProvider);
    // The same guard goes with the request and then decides whether its answer may be published.
    SessionSnapshot snapshot = co_await repository->refreshSession(account);
    publishFor(account, std::move(snapshot));
}

QCoro::Task<> SessionController::updateProfile(AccountGuard account, int englishLevel, QString nickname)
{
    auto repository = ref().read(authRepositoryProvider);
    std::optional<SessionSnapshot> snapshot
        = co_await repository->updateProfile(account, englishLevel, std::move(nickname));
    // An empty result leaves the current snapshot in place.
    if (snapshot) {
        publishFor(account, std::move(*snapshot));
    }
}

QCoro::Task<> SessionController::updateLlmSettings(AccountGuard account, QString apiKey, QString endpoint,
    int maxTokens, QString model, QString provider, double temperature)
{
    auto repository = ref().read(authRepositoryProvider);
    // The repository takes model and provider before maxTokens, unlike this method. The four texts
    // share one type, so a swapped pair would still compile.
    std::optional<SessionSnapshot> snapshot = co_await repository->updateLlmSettings(
        account, std::move(apiKey), std::move(endpoint), std::move(model), std::move(provider), maxTokens, temperature);
    if (snapshot) {
        publishFor(account, std::move(*snapshot));
    }
}

// Throws AccountWriteRefused when the account has gone, which reaches the caller through the
// awaiting coroutine. It is a plain function, so nothing can suspend between the check and the
// publishing.
void SessionController::publishFor(const AccountGuard& account, SessionSnapshot snapshot)
{
    // The user of a session that ended while it was asked for would replace the next one's.
    account.requireToWrite();
    setSnapshot(std::move(snapshot));
}

std::shared_ptr<AuthRepository> buildAuthRepository(Ref& ref)
{
    // A change in any of the four watched dependencies rebuilds the repository, and as
    // SessionController::build watches it, the restore runs again.
    return std::make_shared<AuthRepositoryImpl>(ref.watch(appDatabaseProvider), ref.watch(sessionStoreProvider),
        ref.watch(dioProvider), ref.watch(secureStorageProvider), ref.read(clockProvider));
}

std::shared_ptr<AccountSettingsService> buildAccountSettingsService(Ref& ref)
{
    return std::make_shared<AuthRemoteService>(ref.watch(learnerDioProvider));
}

Learner SessionController::learnerOf(const AsyncValue<SessionSnapshot>& session)
{
    // While a new session loads, the one before still counts.
    const std::optional<SessionSnapshot>& snapshot = session.valueOrNull();
    // A missing snapshot and a snapshot without a user are different answers: the first means not
    // known yet, the second that nobody holds the session. The user may be dereferenced only after
    // both tests.
    if (!snapshot) {
        return Learner::loading();
    }
    if (!snapshot->user) {
        return Learner::nobody();
    }
    return snapshot->user->isLocal ? Learner::local() : Learner::ofAccount(snapshot->user->id(SessionKey()));
}

SessionPublisher controllerSessionPublisher()
{
    // Both functions watch the controller, so whatever calls them is brought up to date with the
    // session. Settled turns true with the first snapshot, including the local one that follows a
    // failed or timed-out restore.
    return {
        .learner = [](Ref& ref) { return SessionController::learnerOf(ref.watch(sessionControllerProvider)); },
        .settled = [](Ref& ref) { return ref.watch(sessionControllerProvider).hasValue(); },
    };
}

} // namespace kestrine
