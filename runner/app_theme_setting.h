#pragma once

#include <QString>

#include <optional>

namespace kestrine::runner {

// The system's "apps use the light theme" value: 0 when the user chose dark applications, anything
// else for light; none when no setting says. It is taken from the environment value
// KESTRINE_APPS_USE_LIGHT_THEME (a decimal 32-bit number) or, without a usable one, from the
// desktop's GTK setting "gtk-application-prefer-dark-theme".
class AppThemeSetting final {
public:
    static constexpr const char* kEnvironmentName = "KESTRINE_APPS_USE_LIGHT_THEME";

    static std::optional<quint32> read();
    static std::optional<quint32> fromValues(
        const std::optional<QString>& environmentValue, const std::optional<QString>& gtkPreferDarkTheme);
};

} // namespace kestrine::runner
