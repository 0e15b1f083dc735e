/*
 * Declares the client for the service's account endpoints and the result of a sign-in. The
 * coroutines make the requests, and the static functions check and read the replies without
 * touching the network or any object state.
 */
#pragma once

#include "core/json/json.h"
#include "features/auth/domain/entities/user_session.h"
#include "features/auth/domain/repositories/account_settings_service.h"

#include <QByteArray>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace kestrine {

class HttpClient;

struct SignInResult {
    QString token;
    // parseSignIn leaves the onboarding flag false here; the repository's login replaces it from
    // the device's own row.
    UserSession user;
};

// The service's account endpoints. Envelopes are read with EnvelopeRule::requireSuccess(), stricter
// than extractApiData: a body without "200" fails, and every code but "401" is a ValidationFailure.
class AuthRemoteService final : public AccountSettingsService {
public:
    explicit AuthRemoteService(std::shared_ptr<HttpClient> client)
        : _client(std::move(client))
    {
    }

    // Text parameters are taken by value because a coroutine outlives the call expression, and a
    // reference could dangle once it suspends. The service object must stay alive until the task
    // finishes.
    QCoro::Task<SignInResult> login(QString account, QString captchaToken, QString password);
    QCoro::Task<> registerAccount(QString email, QString nickname, QString password, QString username);
    QCoro::Task<UserSession> fetchMe();
    QCoro::Task<QString> getAnonymousToken(QString anonymousId);
    QCoro::Task<> bindAnonymous(QString anonymousId);
    QCoro::Task<> updateProfile(int englishLevel, QString nickname);
    QCoro::Task<> updateLlmSettings(
        QString apiKey, QString endpoint, int maxTokens, QString model, QString provider, double temperature);
    // The new password comes first. Both are QString, so swapped arguments would still compile.
    QCoro::Task<> changePassword(QString newPassword, QString oldPassword) override;
    QCoro::Task<QString> uploadAvatar(QByteArray bytes, QString fileName) override;
    QCoro::Task<> resetAvatar() override;

    // Envelope checks and the user reader, kept pure for their own tests.
    static Json requireData(const Json& body);
    static void requireSuccess(const Json& body);
    static UserSession parseUser(const Json& data, std::optional<bool> onboardingComplete = std::nullopt);
    static Json registerBody(
        const QString& email, const QString& nickname, const QString& password, const QString& username);
    static SignInResult parseSignIn(const Json& data);

private:
    std::shared_ptr<HttpClient> _client;
};

} // namespace kestrine
