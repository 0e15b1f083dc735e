#pragma once

#include "platform/secure_storage.h"

namespace kestrine::runner {

// The desktop's secret store (Secret Service on Linux) through QtKeychain. Nothing ever falls back
// to a plain file: when the store cannot be reached, the call fails.
class KeychainSecureStorage final : public platform::SecureStorage {
public:
    // Entries are kept under `service`; by default the program's product name.
    explicit KeychainSecureStorage(QString service = {});

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString _service;
};

} // namespace kestrine::runner
