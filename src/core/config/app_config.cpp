#include "core/config/app_config.h"

#include "build_info.h"

namespace kestrine {

namespace {

// The service's address; a setting, so a deployment (or a test) can point the application elsewhere.
constexpr const char* kDefaultApiBaseUrl = "https://api.kestrine.app/api";

} // namespace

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
    const QByteArray overridden = qgetenv("KESTRINE_API_BASE_URL");
    config.apiBaseUrl = QUrl(overridden.isEmpty() ? QString::fromLatin1(kDefaultApiBaseUrl) : QString::fromUtf8(overridden));
    return config;
}

QUrl AppConfig::origin() const
{
    QUrl origin;
    origin.setScheme(apiBaseUrl.scheme());
    origin.setHost(apiBaseUrl.host());
    origin.setPort(apiBaseUrl.port());
    return origin;
}

} // namespace kestrine
