/*
 * Keeps the signed-in user and the device's anonymous identity in step across the service, the
 * local database, the session store and the secure storage. A sign-in fetches the user, merges in
 * what this device has recorded, writes the row and then saves the token; a restore walks the same
 * stores back into a snapshot. Calls made for a signed-in account go through the client of an
 * AccountGuard, which is also asked before late results are written. The learner's model API key
 * lives in the secure storage and is kept out of the user table.
 */
#include "features/auth/data/repositories/auth_repository_impl.h"

#include "core/async/clock.h"
#include "core/errors/app_failure.h"
#include "core/identity/session_store.h"
#include "core/network/http_client.h"
#include "core/persistence/app_database.h"
#include "core/persistence/app_metadata.h"
#include "core/persistence/tables/app_tables.h"
#include "core/storage/stores.h"
#include "core/text/text_util.h"

#include <QLoggingCategory>

namespace kestrine {

// The threshold is warning, so the info messages logged below stay silent unless a logging rule
// turns this category on.
Q_LOGGING_CATEGORY(lcAuthRepo, "kestrine.auth", QtWarningMsg)

namespace {

// Fetches the device's anonymous token and stores it, unless a sign-in or a sign-out has changed
// the stored session meanwhile. Without one, the shared HTTP client fetches it with the first
// request that needs it.
QCoro::Task<> storeAnonymousToken(
    std::shared_ptr<AuthRemoteService> remote, std::shared_ptr<SessionStore> store, QString anonymousId)
{
    // Taken before the request goes out. Read after the reply, the count would already include a
    // sign-in made meanwhile, and the store could not tell that the token came too late.
    const quint64 storeChanges = store->changes();
    try {
        QCoro::Task<QString> fetching = remote->getAnonymousToken(std::move(anonymousId));
        const QString token = co_await std::move(fetching);
        co_await store->saveAnonymousToken(token, storeChanges);
    } catch (...) {
        qCInfo(lcAuthRepo) << "no anonymous token for now";
    }
}

} // namespace

AuthRepositoryImpl::AuthRepositoryImpl(std::shared_ptr<AppDatabase> database,
    std::shared_ptr<SessionStore> sessionStore, std::shared_ptr<HttpClient> client,
    std::shared_ptr<platform::SecureStorage> secureStorage, std::shared_ptr<Clock> clock)
    : _database(std::move(database))
    , _sessionStore(std::move(sessionStore))
    , _remote(std::make_shared<AuthRemoteService>(std::move(client)))
    , _secureStorage(std::move(secureStorage))
    , _clock(std::move(clock))
{
}

// Rebuilds the session from the stored user id, the token and the user's row, in that order, and
// gives an empty snapshot as soon as one is missing. Only a missing row clears the store.
QCoro::Task<SessionSnapshot> AuthRepositoryImpl::restoreSession()
{
    // Without a stored user no token makes a session, so the keychain (and the libraries it loads)
    // is left alone at the local learner's start.
    const std::optional<qint64> userId = co_await _sessionStore->readUserId();
    if (!userId) {
        co_return SessionSnapshot::empty();
    }
    const std::optional<QString> token = co_await _sessionStore->readToken();
    if (!token || token->isEmpty()) {
        co_return SessionSnapshot::empty();
    }
    // Uses the lookup that throws. With the quiet one, a passing database error would look like a
    // missing row and sign the learner out below.
    std::optional<LocalUser> row = co_await findLocalUser(*userId);
    if (!row) {
        // An anonymous token (user -1) has no row either: it never survives a restart.
        co_await _sessionStore->clear();
        co_return SessionSnapshot::empty();
    }
    co_return SessionSnapshot::of(co_await mapUser(std::move(*row)));
}

QCoro::Task<SessionSnapshot> AuthRepositoryImpl::restoreAnonymousSession()
{
    QString anonymousId = co_await getOrCreateAnonymousId();
    // The token comes in the background: the local learner's first page never waits for the
    // service (a slow network held the start for as long as its answer took).
    storeAnonymousToken(_remote, _sessionStore, std::move(anonymousId));
    co_return SessionSnapshot::local();
}

QCoro::Task<QString> AuthRepositoryImpl::getOrCreateAnonymousId()
{
    if (std::optional<QString> existing = co_await appmetadata::read(*_database, Stores::anonymousId)) {
        co_return *existing;
    }
    // Two first callers may race here: the second insert is ignored and both read the winner back.
    co_await appmetadata::writeIfAbsent(*_database, Stores::anonymousId, text::uuidV4());
    std::optional<QString> stored = co_await appmetadata::read(*_database, Stores::anonymousId);
    // Reached without a value only if the insert left nothing to read. Throwing keeps a caller
    // from using an id that was never stored.
    if (!stored) {
        throw StateError(QStringLiteral("无法创建设备标识"));
    }
    co_return *stored;
}

// Returns a fresh token without storing it, unlike the background fetch in
// restoreAnonymousSession.
QCoro::Task<QString> AuthRepositoryImpl::getAnonymousToken()
{
    const QString id = co_await getOrCreateAnonymousId();
    co_return co_await _remote->getAnonymousToken(id);
}

QCoro::Task<SessionSnapshot> AuthRepositoryImpl::login(QString account, QString captchaToken, QString password)
{
    SignInResult result = co_await _remote->login(std::move(account), std::move(captchaToken), std::move(password));
    // The lookup is quiet because the service has already accepted the sign-in: a row that cannot
    // be read counts as no row and does not turn it into a failure.
    std::optional<LocalUser> row = co_await findLocalUserQuietly(result.user.id(SessionKey()));
    UserSession user = result.user;
    // A level and onboarding chosen on this device outlive every sign-in.
    if (row) {
        // If the row says level 5 and the service says 3, the session and the rewritten row both
        // keep 5.
        user.englishLevel = int(row->englishLevel);
        user.onboardingComplete = row->onboardingComplete;
    } else {
        user.onboardingComplete = false;
    }
    co_await upsertLocalUser(user, *_database);
    // Saved after the row is written, because restoreSession clears a stored session whose user
    // has no row. If writing the user fails, the new token is not stored.
    co_await _sessionStore->save(result.token, user.id(SessionKey()));
    co_return SessionSnapshot::of(std::move(user));
}

QCoro::Task<> AuthRepositoryImpl::bindAnonymousDevice(AccountGuard account)
{
    // A missing flag compares unequal to "true", so a device that was never bound goes on. The
    // flag belongs to the device and not to an account: once set, later sign-ins skip the call
    // whoever signs in.
    if (co_await appmetadata::read(*_database, Stores::anonymousBound) == QStringLiteral("true")) {
        co_return;
    }
    // Only looks the id up and does not create one, since a device without an id has nothing to
    // bind.
    const std::optional<QString> id = co_await appmetadata::read(*_database, Stores::anonymousId);
    if (!id) {
        co_return;
    }
    try {
        const auto remote = std::make_shared<AuthRemoteService>(account.client());
        co_await remote->bindAnonymous(*id);
        // Written only after the service has accepted the binding. If this write fails, the flag
        // stays unset and the next sign-in sends the same id again.
        co_await appmetadata::write(*_database, Stores::anonymousBound, QStringLiteral("true"), _clock->now());
    } catch (...) {
        // Tried again at the next sign-in.
        qCInfo(lcAuthRepo) << "binding the device to the account failed; will retry at the next sign-in";
    }
}

QCoro::Task<> AuthRepositoryImpl::registerAccount(QString email, QString nickname, QString password, QString username)
{
    co_await _remote->registerAccount(std::move(email), std::move(nickname), std::move(password), std::move(username));
}

// Records the level and the finished onboarding in the local row only; nothing is sent to the
// service. Without a stored user it returns an empty snapshot before the level is even checked.
// Levels 1 to 6 are accepted, so 0 and 7 throw.
QCoro::Task<SessionSnapshot> AuthRepositoryImpl::completeOnboarding(int level)
{
    const std::optional<qint64> userId = co_await _sessionStore->readUserId();
    if (!userId) {
        co_return SessionSnapshot::empty();
    }
    if (level < 1 || level > 6) {
        throw ArgumentError(QStringLiteral("请选择 L1～L6"));
    }
    LocalUsersCompanion changes {
        .englishLevel = qint64(level), .onboardingComplete = true, .updatedAt = _clock->now()
    };
    Expr where = LocalUsersTable::id == *userId;
    co_await _database->update(std::move(changes), std::move(where));
    // Reads everything back through restoreSession, so the snapshot shows what was really stored.
    co_return co_await restoreSession();
}

QCoro::Task<SessionSnapshot> AuthRepositoryImpl::refreshSession(AccountGuard account)
{
    // Built on the guard's client and not on `_remote`, so the request is made for the account the
    // caller started with.
    const auto remote = std::make_shared<AuthRemoteService>(account.client());
    UserSession user = co_await remote->fetchMe();
    if (std::optional<LocalUser> row = co_await findLocalUserQuietly(user.id(SessionKey()))) {
        // Only the onboarding flag is taken from the row. Keeping the row's level too, as login
        // does, would undo a level that updateProfile has just changed at the service.
        user = user.copyWith(row->onboardingComplete);
    }
    // A user that arrives after its session ended is no one's to keep: another may hold it now.
    const std::shared_ptr<Executor> rows = account.writesTo(_database);
    // The key goes to the secure storage, which `rows` does not cover, so the guard is asked once
    // more between the two writes.
    co_await upsertLocalUser(user, *rows, [account] { account.requireToWrite(); });
    co_return SessionSnapshot::of(std::move(user));
}

QCoro::Task<std::optional<SessionSnapshot>> AuthRepositoryImpl::updateProfile(
    AccountGuard account, int englishLevel, QString nickname)
{
    const auto remote = std::make_shared<AuthRemoteService>(account.client());
    co_await remote->updateProfile(englishLevel, std::move(nickname));
    co_return co_await refreshAfterChange(std::move(account));
}

// The order of parameters differs from the remote service's, where `maxTokens` comes before
// `model`. Four of them are QString, so a mix-up among those would compile unnoticed.
QCoro::Task<std::optional<SessionSnapshot>> AuthRepositoryImpl::updateLlmSettings(AccountGuard account, QString apiKey,
    QString endpoint, QString model, QString provider, int maxTokens, double temperature)
{
    const auto remote = std::make_shared<AuthRemoteService>(account.client());
    co_await remote->updateLlmSettings(
        std::move(apiKey), std::move(endpoint), maxTokens, std::move(model), std::move(provider), temperature);
    co_return co_await refreshAfterChange(std::move(account));
}

QCoro::Task<std::optional<SessionSnapshot>> AuthRepositoryImpl::refreshAfterChange(AccountGuard account)
{
    // The change has reached the service by now, but the account may have ended while it was under
    // way. An empty result means just that, while a failed request or refresh throws.
    if (!account.holds()) {
        co_return std::nullopt;
    }
    co_return co_await refreshSession(std::move(account));
}

QCoro::Task<std::optional<LocalUser>> AuthRepositoryImpl::findLocalUser(qint64 id)
{
    Query query { .where = LocalUsersTable::id == id };
    co_return co_await _database->selectFirst<LocalUsersTable>(std::move(query));
}

// For callers to whom the row is only a supplement: an error while reading looks the same as no
// row. It does not suit decisions that delete something when the row is absent.
QCoro::Task<std::optional<LocalUser>> AuthRepositoryImpl::findLocalUserQuietly(qint64 id)
{
    try {
        co_return co_await findLocalUser(id);
    } catch (...) {
        co_return std::nullopt;
    }
}

// Turns a row into a session user, taking the API key from the secure storage under a name made
// from the user's id. This makes it a coroutine, and reading a row that still holds a key also
// changes both stores.
QCoro::Task<UserSession> AuthRepositoryImpl::mapUser(LocalUser row)
{
    UserSession user;
    user.setId(row.id);
    user.username = row.username;
    user.nickname = row.nickname;
    user.email = row.email;
    user.avatar = row.avatar;
    user.englishLevel = int(row.englishLevel);
    user.planLevel = row.planLevel;
    user.onboardingComplete = row.onboardingComplete;
    user.isLocal = false;
    user.llmProvider = row.llmProvider;
    user.llmEndpoint = row.llmEndpoint;
    user.llmModel = row.llmModel;
    user.llmTemperature = row.llmTemperature;
    user.llmMaxTokens = int(row.llmMaxTokens);
    user.llmApiKey = co_await _secureStorage.read(Stores::llmApiKey.of(row.id));
    if (row.llmApiKey) {
        // A key an earlier version (or a restored older backup) kept in the table moves to the secure
        // store, unless that already holds one, and leaves the table and every later backup of it.
        if (!user.llmApiKey) {
            user.llmApiKey = row.llmApiKey;
            // Written before the table is cleared. If the app stops in between, the key is in both
            // places, and the next read finds the secure copy and only clears the column.
            co_await _secureStorage.write(Stores::llmApiKey.of(row.id), *row.llmApiKey);
        }
        // The field is set to an empty optional, which clears the column; the columns not named
        // here keep their values.
        LocalUsersCompanion cleared { .llmApiKey = std::optional<QString>() };
        Expr where = LocalUsersTable::id == row.id;
        co_await _database->update(std::move(cleared), std::move(where));
    }
    co_return user;
}

// Writes the row first and the key second, with `beforeKey` run in between. If that callback
// throws, the stored key is left alone, though the row has been handed to `db` already. `db` is a
// reference, so the caller must keep the executor alive until the task is done, as refreshSession
// does by holding `rows`.
QCoro::Task<> AuthRepositoryImpl::upsertLocalUser(UserSession user, Executor& db, std::function<void()> beforeKey)
{
    // The key column is written empty each time, so an insert or update never puts the user's API
    // key into the table.
    LocalUsersCompanion record {
        .id = user.id(SessionKey()),
        .username = user.username,
        .nickname = user.nickname,
        .email = user.email,
        .avatar = user.avatar,
        .englishLevel = qint64(user.englishLevel),
        .planLevel = user.planLevel,
        .onboardingComplete = user.onboardingComplete,
        .llmProvider = user.llmProvider,
        .llmEndpoint = user.llmEndpoint,
        .llmApiKey = std::optional<QString>(),
        .llmModel = user.llmModel,
        .llmTemperature = user.llmTemperature,
        .llmMaxTokens = qint64(user.llmMaxTokens),
        .updatedAt = _clock->now(),
    };
    co_await db.insertOnConflictUpdate(std::move(record));
    if (beforeKey) {
        beforeKey();
    }
    if (user.llmApiKey) {
        co_await _secureStorage.write(Stores::llmApiKey.of(user.id(SessionKey())), *user.llmApiKey);
    } else {
        // A user without a key removes the one stored for that id. Callers must therefore pass the
        // complete user and not one whose key was merely left out.
        co_await _secureStorage.remove(Stores::llmApiKey.of(user.id(SessionKey())));
    }
}

} // namespace kestrine
