/*
 * Checks how the application's version details and its settings are derived from plain strings.
 * PackageInfo splits a product version into version and build number, and AppConfig maps an
 * environment name to a value and reduces the API address to its origin.
 */
#include "core/config/app_config.h"
#include "core/config/package_info.h"

#include <gtest/gtest.h>

using namespace kestrine;

TEST(PackageInfo, BuildNumberIsThePartAfterPlus)
{
    struct Case {
        const char* productVersion;
        const char* version;
        const char* build;
    };
    // Without a plus the whole string is the version and the build number is empty.
    const std::vector<Case> cases = {
        { "1.0.0+3", "1.0.0", "3" },
        { "1.0.0", "1.0.0", "" },
        { "2.1.0+17", "2.1.0", "17" },
    };
    for (const auto& c : cases) {
        const auto info = PackageInfo::fromVersionBlock(
            QString::fromLatin1(c.productVersion), QStringLiteral("com.vellumix"), QStringLiteral("vellumix_app"));
        EXPECT_EQ(info.version, QString::fromLatin1(c.version));
        EXPECT_EQ(info.buildNumber, QString::fromLatin1(c.build));
    }
}

TEST(PackageInfo, TheBuildsVersionBlock)
{
    const auto info = PackageInfo::current();
    // Raising the build number in the version block means changing this value too.
    EXPECT_EQ(info.buildNumber, QStringLiteral("3"));
    EXPECT_EQ(info.companyName, QStringLiteral("com.vellumix"));
    EXPECT_EQ(info.productName, QStringLiteral("vellumix_app"));
}

TEST(AppConfig, EnvironmentNames)
{
    EXPECT_EQ(AppConfig::parseEnvironment(QStringLiteral("production")), AppEnvironment::production);
    EXPECT_EQ(AppConfig::parseEnvironment(QStringLiteral("staging")), AppEnvironment::staging);
    EXPECT_EQ(AppConfig::parseEnvironment(QString()), AppEnvironment::development);
    // Names match by exact case; an empty or unmatched one falls back to development.
    EXPECT_EQ(AppConfig::parseEnvironment(QStringLiteral("Production")), AppEnvironment::development);
    AppConfig config;
    config.apiBaseUrl = QUrl(QStringLiteral("https://example.test:8443/api"));
    // The origin keeps the scheme, host and port and drops the path.
    EXPECT_EQ(config.origin().toString(), QStringLiteral("https://example.test:8443"));
    EXPECT_TRUE(AppConfig::fromEnvironment().apiBaseUrl.path().endsWith(QStringLiteral("/api")));
}
