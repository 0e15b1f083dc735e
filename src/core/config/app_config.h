#pragma once

#include <QString>
#include <QUrl>

namespace kestrine {

enum class AppEnvironment { development, staging, production };

// Which service this build talks to. All environments use the same address; only production
// leaves out the HTTP request log.
struct AppConfig {
    AppEnvironment environment = AppEnvironment::development;
    QUrl apiBaseUrl;

    // The environment comes from the build setting KESTRINE_ENVIRONMENT (unset or unknown: development);
    // the address from KESTRINE_API_BASE_URL, else the built-in service address.
    static AppConfig fromEnvironment();
    static AppEnvironment parseEnvironment(const QString& name);
    // Scheme, host and port of the API base URL, where the service's relative file paths live.
    QUrl origin() const;

    bool operator==(const AppConfig&) const = default;
};

} // namespace kestrine
