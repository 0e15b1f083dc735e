/*
 * Passes reads, writes and removals on to the platform's secure store as coroutines, turning a
 * declared key into its text. Each call takes its own reference to the store before it waits.
 */
#include "core/storage/secure_keys.h"

#include "platform/secure_storage.h"

#include <stdexcept>

namespace kestrine {

namespace {

platform::SecureStorage& secureKeysStore(const std::shared_ptr<platform::SecureStorage>& storage)
{
    if (!storage) {
        // Thrown inside the calling coroutine, so it reaches the caller when the task is awaited;
        // `isAvailable` tells beforehand.
        throw std::logic_error("no secure store on this platform");
    }
    return *storage;
}

} // namespace

SecureKeys::SecureKeys(std::shared_ptr<platform::SecureStorage> storage)
    : _storage(std::move(storage))
{
}

QCoro::Task<std::optional<QString>> SecureKeys::read(SecureKey key) const
{
    // Held across the wait: the store, whatever happens to this object meanwhile.
    const std::shared_ptr<platform::SecureStorage> storage = _storage;
    // The key is taken by value and lives in the coroutine's frame, so its text stays valid until
    // the store has answered.
    auto reading = secureKeysStore(storage).read(key.text());
    co_return co_await std::move(reading);
}

QCoro::Task<> SecureKeys::write(SecureKey key, QString value) const
{
    const std::shared_ptr<platform::SecureStorage> storage = _storage;
    auto writing = secureKeysStore(storage).write(key.text(), std::move(value));
    co_await std::move(writing);
}

QCoro::Task<> SecureKeys::remove(SecureKey key) const
{
    const std::shared_ptr<platform::SecureStorage> storage = _storage;
    auto removing = secureKeysStore(storage).remove(key.text());
    co_await std::move(removing);
}

} // namespace kestrine
