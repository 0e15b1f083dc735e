/*
 * Turns two optional texts, one from the environment and one from GTK's settings file, into one
 * optional number. read() fetches both on every call, and fromValues() does the parsing and
 * ranking without touching the system.
 */
#include "app_theme_setting.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace kestrine::runner {

namespace {

std::optional<QString> environmentValue()
{
    // A variable that is set but empty still yields a text, which then fails as a number and
    // leaves the choice to GTK.
    if (!qEnvironmentVariableIsSet(AppThemeSetting::kEnvironmentName)) {
        return std::nullopt;
    }
    return qEnvironmentVariable(AppThemeSetting::kEnvironmentName);
}

std::optional<QString> gtkPreferDarkTheme()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty()) {
        return std::nullopt;
    }
    const QString path = QDir(config).filePath(QStringLiteral("gtk-3.0/settings.ini"));
    if (!QFile::exists(path)) {
        return std::nullopt;
    }
    const QSettings settings(path, QSettings::IniFormat);
    const QVariant value = settings.value(QStringLiteral("Settings/gtk-application-prefer-dark-theme"));
    return value.isValid() ? std::optional<QString>(value.toString()) : std::nullopt;
}

} // namespace

std::optional<quint32> AppThemeSetting::read()
{
    return fromValues(environmentValue(), gtkPreferDarkTheme());
}

std::optional<quint32> AppThemeSetting::fromValues(
    const std::optional<QString>& environment, const std::optional<QString>& gtkPreferDarkTheme)
{
    if (environment) {
        bool ok = false;
        // " 1 " gives 1, while "0x1" and the overflowing "4294967296" clear ok and fall through.
        const uint value = environment->trimmed().toUInt(&ok, 10);
        if (ok) {
            return value;
        }
    }
    if (gtkPreferDarkTheme) {
        // The sense flips: GTK's "1" or "True" gives 0, and "0" gives 1. Other text, such as
        // "yes", gives none.
        const QString prefersDark = gtkPreferDarkTheme->trimmed().toLower();
        if (prefersDark == QLatin1String("1") || prefersDark == QLatin1String("true")) {
            return 0;
        }
        if (prefersDark == QLatin1String("0") || prefersDark == QLatin1String("false")) {
            return 1;
        }
    }
    return std::nullopt;
}

} // namespace kestrine::runner
