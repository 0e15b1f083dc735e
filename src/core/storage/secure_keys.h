#pragma once

#include "core/storage/store_names.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

namespace platform {
class SecureStorage;
}

// The platform's secure store through its declared keys (core/storage/stores.h): the one way the
// application reaches it, so a secret cannot be kept under a name the stores table does not list.
class SecureKeys final {
public:
    explicit SecureKeys(std::shared_ptr<platform::SecureStorage> storage);

    // Whether there is a store at all (a platform without one gives none).
    bool isAvailable() const { return _storage != nullptr; }
    // The value under `key`, or none when there is none.
    QCoro::Task<std::optional<QString>> read(SecureKey key) const;
    QCoro::Task<> write(SecureKey key, QString value) const;
    // Removing a key that is not there is not an error.
    QCoro::Task<> remove(SecureKey key) const;

private:
    std::shared_ptr<platform::SecureStorage> _storage;
};

} // namespace kestrine
