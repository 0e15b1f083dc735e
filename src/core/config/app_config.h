#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace kestrine {

enum class AppEnvironment { development, staging, production };

// Which service this build talks to. All environments use the same address; only production
// leaves out the HTTP request log.
struct AppConfig {
    AppEnvironment environment = AppEnvironment::development;
    QUrl apiBaseUrl;

    // The environment comes from the build setting KESTRINE_ENVIRONMENT (unset or unknown: development);
    // the address from KESTRINE_API_BASE_URL, else the built-in service address. Throws a StateError
    // with the refusal when KESTRINE_API_BASE_URL names an address it may not (see below).
    static AppConfig fromEnvironment();
    // The service's own address, the one place that names its host.
    static QUrl builtInApiBaseUrl();
    // Why `address` may not be the API base URL, or none. Only https is accepted, or http to this
    // machine (localhost or a loopback address): the session token must not cross a network in clear.
    static std::optional<QString> apiBaseUrlRefusal(const QString& address);
    // The refusal of the KESTRINE_API_BASE_URL this process was started with; none when it is unset.
    static std::optional<QString> environmentRefusal();
    static AppEnvironment parseEnvironment(const QString& name);
    // Scheme, host and port of the API base URL, where the service's relative file paths live.
    QUrl origin() const;

    bool operator==(const AppConfig&) const = default;
};

} // namespace kestrine
