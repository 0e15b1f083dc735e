#pragma once

#include <QString>

#include <optional>

namespace kestrine {

// The system proxy as the platform reported it at start-up, or none. It never routes a connection:
// it is only quoted in connection-failure messages, and then without its credentials.
std::optional<QString> systemProxy();
void setSystemProxy(std::optional<QString> text);

// `text` with every "user:password@" part removed, so a quoted proxy never shows a password.
QString withoutCredentials(const QString& text);

} // namespace kestrine
