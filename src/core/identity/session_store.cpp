/*
 * Keeps the session token in secure storage and its user id in the preferences. Each save and
 * clear registers in shared counts before it first waits. The paired reads check those counts
 * around their two waits and give none when a change overlapped.
 */
#include "core/identity/session_store.h"

#include "core/errors/app_failure.h"
#include "core/storage/stores.h"

namespace kestrine {

PrefsSessionStore::PrefsSessionStore(
    std::shared_ptr<platform::SecureStorage> secureStorage, std::shared_ptr<Preferences> preferences)
    : _secure(std::move(secureStorage))
    , _preferences(std::move(preferences))
{
}

const SecureKeys& PrefsSessionStore::secure() const
{
    if (!_secure.isAvailable()) {
        throw StateError(QStringLiteral("系统安全存储不可用，无法保存登录状态"));
    }
    return _secure;
}

QCoro::Task<std::optional<QString>> PrefsSessionStore::readToken()
{
    auto reading = secure().read(Stores::sessionToken);
    std::optional<QString> token = co_await std::move(reading);
    if (token) {
        co_return token;
    }
    // A token that an earlier version kept in the preferences moves to the secure store once.
    std::optional<QString> legacy = _preferences->legacySessionToken();
    if (!legacy) {
        co_return std::nullopt;
    }
    auto moving = secure().write(Stores::sessionToken, *legacy);
    co_await std::move(moving);
    // Dropped only after the secure write has succeeded: if that throws, the old copy stays and
    // the next read tries again.
    _preferences->removeLegacySessionToken();
    co_return legacy;
}

QCoro::Task<std::optional<qint64>> PrefsSessionStore::readUserId()
{
    co_return _preferences->sessionUserId();
}

QCoro::Task<bool> SessionStore::saveAnonymousToken(QString token, quint64 changesBefore)
{
    // With 4 read before the request and a sign-in since, the count is 5 and the late anonymous
    // token is dropped.
    if (changes() != changesBefore) {
        co_return false;
    }
    co_await save(std::move(token), kDeviceUserId);
    co_return true;
}

QCoro::Task<std::optional<QString>> SessionStore::readTokenOf(qint64 userId)
{
    return readTokenWhere([userId](std::optional<qint64> stored) { return stored == userId; });
}

QCoro::Task<std::optional<QString>> SessionStore::readDeviceToken()
{
    return readTokenWhere([](std::optional<qint64> stored) { return stored == kDeviceUserId; });
}

QCoro::Task<std::optional<QString>> SessionStore::readTokenWhere(std::function<bool(std::optional<qint64>)> belongs)
{
    const std::shared_ptr<ChangeCounts> counts = _counts;
    if (counts->underWay > 0) {
        co_return std::nullopt;
    }
    // This count only grows, so a save that starts and ends between the two reads still shows: 4
    // becomes 5, though none is under way any more.
    const quint64 begun = counts->begun;
    auto readingUser = readUserId();
    const std::optional<qint64> storedUser = co_await std::move(readingUser);
    if (!belongs(storedUser)) {
        co_return std::nullopt;
    }
    auto readingToken = readToken();
    std::optional<QString> token = co_await std::move(readingToken);
    if (counts->begun != begun || !token || token->isEmpty()) {
        co_return std::nullopt;
    }
    co_return token;
}

QCoro::Task<> PrefsSessionStore::save(QString token, qint64 userId)
{
    // Released on a throw too, so a failed write does not leave the store marked as changing.
    const Change change = beginChange();
    auto writing = secure().write(Stores::sessionToken, token);
    co_await std::move(writing);
    _preferences->setSessionUserId(userId);
}

QCoro::Task<> PrefsSessionStore::clear()
{
    const Change change = beginChange();
    auto removing = secure().remove(Stores::sessionToken);
    co_await std::move(removing);
    // Left in place, the old token would be moved back into secure storage by the next readToken.
    _preferences->removeLegacySessionToken();
    _preferences->removeSessionUserId();
}

} // namespace kestrine
