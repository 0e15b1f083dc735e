#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace kestrine {
// The one caller of the store (core/storage/secure_keys.h), which names every entry by its
// declared key.
class SecureKeys;
} // namespace kestrine

namespace kestrine::platform {

// The platform's secure credential store. Secrets live only here or in memory; an implementation
// never falls back to a plain file, and a failure of the store surfaces as an exception.
// Arguments are taken by value: they must outlive the suspensions of an implementation. The
// application reaches it only through `SecureKeys`, so an entry under a name no declaration gives
// does not compile.
class SecureStorage {
public:
    virtual ~SecureStorage() = default;

private:
    friend class kestrine::SecureKeys;

    // The value under `key`, or none when there is none.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removing a key that is not there is not an error.
    virtual QCoro::Task<> remove(QString key) = 0;
};

} // namespace kestrine::platform
