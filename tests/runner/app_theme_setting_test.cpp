/*
 * Checks how the theme value is derived from an environment variable and the GTK setting: a number
 * in the environment is passed on as it is, while GTK gives 0 when it prefers dark and 1 when it
 * does not. The first test hands both values to fromValues, and the second lets read() find them
 * in the process environment and a real settings.ini. The second therefore changes state outside
 * itself and removes it again at its end.
 */
#include "app_theme_setting.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace kestrine::runner {
namespace {

TEST(AppThemeSetting, ReadsTheEnvironmentThenTheGtkSetting)
{
    using Value = std::optional<QString>;
    struct Case {
        Value environment;
        Value gtk;
        std::optional<quint32> expected;
    };
    // The environment wins whenever it holds a number that fits quint32: 4294967295 is the largest
    // taken, while 4294967296 and -1 are not. The word "dark" is no number, so that case falls
    // through to the GTK value true and gives 0.
    const std::vector<Case> cases {
        { QStringLiteral("0"), std::nullopt, 0u },
        { QStringLiteral("1"), std::nullopt, 1u },
        { QStringLiteral(" 4294967295 "), std::nullopt, 4294967295u },
        { QStringLiteral("1"), QStringLiteral("true"), 1u },
        { QStringLiteral("dark"), QStringLiteral("true"), 0u },
        { QStringLiteral("4294967296"), std::nullopt, std::nullopt },
        { QStringLiteral("-1"), std::nullopt, std::nullopt },
        { std::nullopt, QStringLiteral("1"), 0u },
        { std::nullopt, QStringLiteral("true"), 0u },
        { std::nullopt, QStringLiteral("false"), 1u },
        { std::nullopt, QStringLiteral("0"), 1u },
        { std::nullopt, QStringLiteral("maybe"), std::nullopt },
        { std::nullopt, std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppThemeSetting::fromValues(c.environment, c.gtk), c.expected)
            << c.environment.value_or(QStringLiteral("<none>")).toStdString() << " / "
            << c.gtk.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST(AppThemeSetting, ReadsTheDesktopFiles)
{
    qunsetenv(AppThemeSetting::kEnvironmentName);
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString path = QDir(config).filePath(QStringLiteral("gtk-3.0/settings.ini"));
    // A file left by an earlier run would spoil the case where nothing is set.
    QFile::remove(path);
    EXPECT_EQ(AppThemeSetting::read(), std::nullopt);

    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Settings]\ngtk-application-prefer-dark-theme=1\n");
    // QFile buffers its writes; closing puts them on disk before read() looks at the file.
    file.close();
    EXPECT_EQ(AppThemeSetting::read(), 0u);

    // The file still asks for dark, so an answer of 1 can only come from the environment.
    qputenv(AppThemeSetting::kEnvironmentName, "1");
    EXPECT_EQ(AppThemeSetting::read(), 1u);
    qunsetenv(AppThemeSetting::kEnvironmentName);
    QFile::remove(path);
}

} // namespace
} // namespace kestrine::runner
