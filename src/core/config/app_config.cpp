/*
 * Builds the application's configuration from a compiled-in environment name and an API address
 * that the process environment may replace. An override passes through apiBaseUrlRefusal, which
 * answers with a message instead of throwing. fromEnvironment turns that message into a
 * StateError, while environmentRefusal hands it back, so a caller can ask first and report it.
 * Both treat an empty override as unset.
 */
#include "core/config/app_config.h"

#include "build_info.h"
#include "core/errors/app_failure.h"

#include <QHostAddress>

namespace kestrine {

namespace {

// The service's address; a setting, so a deployment (or a test) can point the application elsewhere.
constexpr const char* kDefaultApiBaseUrl = "https://api.kestrine.app/api";
constexpr const char* kApiBaseUrlVariable = "KESTRINE_API_BASE_URL";

QString apiBaseUrlOverride()
{
    return qEnvironmentVariable(kApiBaseUrlVariable);
}

bool apiHostIsThisMachine(const QString& host)
{
    // The name is matched as text because QHostAddress parses only numeric addresses and looks
    // nothing up. The caller has already lowered the case.
    if (host == QLatin1String("localhost")) {
        return true;
    }
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

} // namespace

QUrl AppConfig::builtInApiBaseUrl()
{
    return QUrl(QString::fromLatin1(kDefaultApiBaseUrl));
}

std::optional<QString> AppConfig::apiBaseUrlRefusal(const QString& address)
{
    // Strict mode makes a malformed address invalid, where the default tolerant mode would repair
    // it.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    if (url.isValid() && !host.isEmpty()
        && (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && apiHostIsThisMachine(host)))) {
        return std::nullopt;
    }
    // The address is quoted without its user information, which may hold a password.
    const QString quoted = url.isValid() && !host.isEmpty() ? url.toDisplayString(QUrl::RemoveUserInfo)
                                                            : QStringLiteral("the given value");
    return QString::fromLatin1(kApiBaseUrlVariable)
        + QStringLiteral(" must be an https:// address, or an http:// address of this machine (localhost, "
                         "127.0.0.1, ::1): ")
        + quoted + QStringLiteral(" is refused");
}

std::optional<QString> AppConfig::environmentRefusal()
{
    const QString overridden = apiBaseUrlOverride();
    return overridden.isEmpty() ? std::nullopt : apiBaseUrlRefusal(overridden);
}

AppEnvironment AppConfig::parseEnvironment(const QString& name)
{
    if (name == QLatin1String("staging")) {
        return AppEnvironment::staging;
    }
    if (name == QLatin1String("production")) {
        return AppEnvironment::production;
    }
    return AppEnvironment::development;
}

AppConfig AppConfig::fromEnvironment()
{
    AppConfig config;
    config.environment = parseEnvironment(QStringLiteral(KESTRINE_ENVIRONMENT));
    const QString overridden = apiBaseUrlOverride();
    if (overridden.isEmpty()) {
        config.apiBaseUrl = builtInApiBaseUrl();
        return config;
    }
    if (const std::optional<QString> refusal = apiBaseUrlRefusal(overridden)) {
        throw StateError(*refusal);
    }
    config.apiBaseUrl = QUrl(overridden);
    return config;
}

QUrl AppConfig::origin() const
{
    // Path, query and user information are left behind. An address without a port gives -1, which
    // setPort takes as unset, so none appears in the text.
    QUrl origin;
    origin.setScheme(apiBaseUrl.scheme());
    origin.setHost(apiBaseUrl.host());
    origin.setPort(apiBaseUrl.port());
    return origin;
}

} // namespace kestrine
