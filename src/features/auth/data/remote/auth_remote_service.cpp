/*
 * Talks to the service's account endpoints and turns their replies into session objects. Each call
 * builds a JSON or multipart body, awaits the shared HTTP client and passes the reply through an
 * envelope check before using it. Calls that need something back go through requireData and then a
 * reader such as parseUser, while the others only ask requireSuccess. Failures leave as
 * exceptions, and nothing is stored here: keeping tokens and users is up to the caller.
 */
#include "features/auth/data/remote/auth_remote_service.h"

#include "core/errors/app_failure.h"
#include "core/network/api_util.h"
#include "core/network/http_client.h"
#include "core/text/text_util.h"

namespace kestrine {

namespace {

// A number under `key`, as an integer; anything else counts as absent.
std::optional<qint64> numberAt(const Json& data, const char* key)
{
    const Json* value = json::find(data, key);
    if (!value || !value->is_number()) {
        return std::nullopt;
    }
    // A fractional number loses its fraction, so 7.9 gives 7. A number sent as text, such as "7",
    // counts as absent.
    return value->is_number_integer() ? value->get<qint64>() : qint64(value->get<double>());
}

} // namespace

Json AuthRemoteService::requireData(const Json& body)
{
    Json data = unwrapEnvelope(body, EnvelopeRule::requireSuccess());
    // The readers look up keys in the result, so data that is not a map has to stop here and not
    // pass for a user with every field missing.
    requireMap(data);
    return data;
}

void AuthRemoteService::requireSuccess(const Json& body)
{
    // Called for its exception alone; whatever data the envelope carries is dropped.
    unwrapEnvelope(body, EnvelopeRule::requireSuccess());
}

// Reads a user from a sign-in or profile reply. Only the id is indispensable, and the other fields
// fall back to a default or stay unset. `onboardingComplete`, when given, replaces the flag in the
// data.
UserSession AuthRemoteService::parseUser(const Json& data, std::optional<bool> onboardingComplete)
{
    // Either key may carry the id. "userId" wins when both hold numbers, and "id" is tried only
    // when the first is absent or not a number.
    std::optional<qint64> id = numberAt(data, "userId");
    if (!id) {
        id = numberAt(data, "id");
    }
    if (!id) {
        throw UnknownFailure(QStringLiteral("用户数据缺少 id"));
    }
    UserSession user;
    user.setId(*id);
    const Json* username = json::find(data, "username");
    // Read through valueAsText and not as a plain optional string. A missing name, or one with no
    // text form, becomes an empty string.
    user.username = username ? json::valueAsText(*username).value_or(QString()) : QString();
    user.nickname = json::readOptionalString(data, "nickname");
    user.email = json::readOptionalString(data, "email");
    user.avatar = json::readOptionalString(data, "avatar");
    user.englishLevel = int(json::readOptionalInt(data, "englishLevel").value_or(3));
    user.planLevel = json::readOptionalString(data, "planLevel").value_or(QStringLiteral("FREE"));
    // Tests whether the argument was given, not whether it is true. A passed false therefore
    // settles the flag as false, and only an omitted argument lets the data decide.
    user.onboardingComplete = onboardingComplete ? *onboardingComplete : json::readBool(data, "onboardingComplete");
    user.isLocal = false;
    user.llmProvider = json::readOptionalString(data, "llmProvider").value_or(QStringLiteral("deepseek"));
    user.llmEndpoint = json::readOptionalString(data, "llmEndpoint");
    user.llmApiKey = json::readOptionalString(data, "llmApiKey");
    user.llmModel = json::readOptionalString(data, "llmModel");
    user.llmTemperature = json::readOptionalDouble(data, "llmTemperature").value_or(0.7);
    user.llmMaxTokens = int(json::readOptionalInt(data, "llmMaxTokens").value_or(8192));
    return user;
}

// Stricter than parseUser: the id must be under "userId", and the token and username must be
// present as well. A reply with only "id" is rejected here although parseUser would take it.
SignInResult AuthRemoteService::parseSignIn(const Json& data)
{
    const std::optional<QString> token = json::readOptionalString(data, "token");
    const std::optional<qint64> userId = numberAt(data, "userId");
    const std::optional<QString> username = json::readOptionalString(data, "username");
    if (!token || !userId || !username) {
        throw UnknownFailure(QStringLiteral("登录响应缺少必要字段"));
    }
    // The service's onboarding flag is not taken at sign-in: the device's own record decides.
    return SignInResult { *token, parseUser(data, false) };
}

Json AuthRemoteService::registerBody(
    const QString& email, const QString& nickname, const QString& password, const QString& username)
{
    Json body = Json::object();
    body["username"] = json::str(username);
    body["email"] = json::str(email);
    body["password"] = json::str(password);
    // A nickname of nothing but blanks is left out of the body altogether. Otherwise the trimmed
    // text is sent, so "  Ann " goes out as "Ann".
    const QString trimmed = text::trim(nickname);
    if (!trimmed.isEmpty()) {
        body["nickname"] = json::str(trimmed);
    }
    return body;
}

// The account name travels under the key "email", whatever the learner typed. The captcha token is
// the one verifyCaptcha obtained beforehand.
QCoro::Task<SignInResult> AuthRemoteService::login(QString account, QString captchaToken, QString password)
{
    Json body = Json::object();
    body["email"] = json::str(account);
    body["password"] = json::str(password);
    body["captchaToken"] = json::str(captchaToken);
    auto request = _client->post(QStringLiteral("/auth/login"), std::move(body));
    const HttpResponse response = co_await std::move(request);
    co_return parseSignIn(requireData(response.data));
}

// Creates the account without signing in: the reply is checked for success only, and no token is
// taken from it.
QCoro::Task<> AuthRemoteService::registerAccount(QString email, QString nickname, QString password, QString username)
{
    auto request = _client->post(QStringLiteral("/auth/register"), registerBody(email, nickname, password, username));
    const HttpResponse response = co_await std::move(request);
    requireSuccess(response.data);
}

// Calls parseUser without an onboarding argument, so the flag comes from the service here, unlike
// at sign-in.
QCoro::Task<UserSession> AuthRemoteService::fetchMe()
{
    auto request = _client->get(QStringLiteral("/auth/me"));
    const HttpResponse response = co_await std::move(request);
    co_return parseUser(requireData(response.data));
}

QCoro::Task<QString> AuthRemoteService::getAnonymousToken(QString anonymousId)
{
    Json body = Json::object();
    body["anonymousId"] = json::str(anonymousId);
    auto request = _client->post(QStringLiteral("/auth/anonymous-token"), std::move(body));
    const HttpResponse response = co_await std::move(request);
    const QString token = json::readString(requireData(response.data), "token");
    // An empty token is treated as a failure, so a caller that gets a result can store it without
    // checking it again.
    if (token.isEmpty()) {
        throw UnknownFailure(QStringLiteral("获取匿名Token失败"));
    }
    co_return token;
}

QCoro::Task<> AuthRemoteService::bindAnonymous(QString anonymousId)
{
    Json body = Json::object();
    body["anonymousId"] = json::str(anonymousId);
    auto request = _client->post(QStringLiteral("/auth/bind-anonymous"), std::move(body));
    const HttpResponse response = co_await std::move(request);
    requireSuccess(response.data);
}

// Sends both fields on each call. The nickname goes out as given, even when empty, unlike the one
// in registerBody.
QCoro::Task<> AuthRemoteService::updateProfile(int englishLevel, QString nickname)
{
    Json body = Json::object();
    body["nickname"] = json::str(nickname);
    body["englishLevel"] = englishLevel;
    auto request = _client->put(QStringLiteral("/user/profile"), std::move(body));
    const HttpResponse response = co_await std::move(request);
    requireSuccess(response.data);
}

// Replaces the settings as a set: all six values are sent on each call, so a caller changing one
// must pass the current values of the rest.
QCoro::Task<> AuthRemoteService::updateLlmSettings(
    QString apiKey, QString endpoint, int maxTokens, QString model, QString provider, double temperature)
{
    Json body = Json::object();
    body["provider"] = json::str(provider);
    body["endpoint"] = json::str(endpoint);
    body["apiKey"] = json::str(apiKey);
    body["model"] = json::str(model);
    body["temperature"] = temperature;
    body["maxTokens"] = maxTokens;
    auto request = _client->put(QStringLiteral("/user/llm-settings"), std::move(body));
    const HttpResponse response = co_await std::move(request);
    requireSuccess(response.data);
}

QCoro::Task<> AuthRemoteService::changePassword(QString newPassword, QString oldPassword)
{
    Json body = Json::object();
    body["oldPassword"] = json::str(oldPassword);
    body["newPassword"] = json::str(newPassword);
    auto request = _client->put(QStringLiteral("/user/password"), std::move(body));
    const HttpResponse response = co_await std::move(request);
    requireSuccess(response.data);
}

// The file is sent as a single form part named "file". The result is the address the service gives
// the picture, and a reply with an empty address fails, so the caller never shows a blank avatar
// as a success.
QCoro::Task<QString> AuthRemoteService::uploadAvatar(QByteArray bytes, QString fileName)
{
    MultipartForm form;
    form.push_back(MultipartPart::bytes(QStringLiteral("file"), std::move(bytes), fileName));
    auto request = _client->postMultipart(QStringLiteral("/user/avatar"), std::move(form));
    const HttpResponse response = co_await std::move(request);
    const QString url = json::readString(requireData(response.data), "avatarUrl");
    if (url.isEmpty()) {
        throw UnknownFailure(QStringLiteral("头像上传失败"));
    }
    co_return url;
}

// Posts without a body and returns nothing, so a caller that wants the avatar now in force has to
// fetch the user again.
QCoro::Task<> AuthRemoteService::resetAvatar()
{
    auto request = _client->post(QStringLiteral("/user/avatar/reset"));
    const HttpResponse response = co_await std::move(request);
    requireSuccess(response.data);
}

} // namespace kestrine
