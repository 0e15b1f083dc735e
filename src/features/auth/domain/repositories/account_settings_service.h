#pragma once

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

namespace kestrine {

// The account calls of the settings page that do not change the session by themselves: the
// password and the avatar. Failures of the service arrive as AppFailure values, transport problems
// as the HTTP client's errors.
class AccountSettingsService {
public:
    virtual ~AccountSettingsService() = default;

    virtual QCoro::Task<> changePassword(QString newPassword, QString oldPassword) = 0;
    // Sends the picture as the avatar; answers with its new address.
    virtual QCoro::Task<QString> uploadAvatar(QByteArray bytes, QString fileName) = 0;
    virtual QCoro::Task<> resetAvatar() = 0;
};

} // namespace kestrine
