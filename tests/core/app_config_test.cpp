#include "core/config/app_config.h"
#include "core/errors/app_failure.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

constexpr const char* kBaseUrlVariable = "KESTRINE_API_BASE_URL";

TEST(ApiBaseUrlOverride, OnlyHttpsOrHttpToThisMachine)
{
    struct Case {
        const char* address;
        bool accepted;
    };
    const std::vector<Case> cases = {
        { "https://api.example.com/api", true },
        { "https://10.0.0.5:8443/api", true },
        { "HTTPS://Api.Example.com/api", true },
        { "http://127.0.0.1:9/api", true },
        { "http://127.8.9.1/api", true },
        { "http://localhost:8080/api", true },
        { "HTTP://LOCALHOST/api", true },
        { "http://[::1]:8080/api", true },
        { "http://example.com/api", false },
        { "http://10.0.0.5/api", false },
        { "http://localhost.example.com/api", false },
        { "http://127.0.0.1.example.com/api", false },
        { "http://[::ffff:10.0.0.5]/api", false },
        { "ftp://localhost/api", false },
        { "file:///etc/passwd", false },
        { "https:///api", false },
        { "api.example.com/api", false },
        { "not an address", false },
    };
    for (const Case& c : cases) {
        const std::optional<QString> refusal = AppConfig::apiBaseUrlRefusal(QString::fromLatin1(c.address));
        EXPECT_EQ(!refusal.has_value(), c.accepted) << c.address;
        if (refusal) {
            EXPECT_TRUE(refusal->startsWith(QStringLiteral("KESTRINE_API_BASE_URL"))) << refusal->toStdString();
        }
    }
}

TEST(ApiBaseUrlOverride, TheRefusalNamesTheRuleButNoPassword)
{
    const std::optional<QString> refusal
        = AppConfig::apiBaseUrlRefusal(QStringLiteral("http://amy:secret@example.com/api"));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(*refusal,
        QStringLiteral("KESTRINE_API_BASE_URL must be an https:// address, or an http:// address of "
                       "this machine (localhost, 127.0.0.1, ::1): http://example.com/api is refused"));
}

TEST(ApiBaseUrlOverride, TheEnvironmentIsCheckedBeforeUse)
{
    {
        ScopedEnvironmentVariable variable(kBaseUrlVariable, "http://example.com/api");
        EXPECT_TRUE(AppConfig::environmentRefusal());
        EXPECT_THROW(AppConfig::fromEnvironment(), StateError);
    }
    {
        ScopedEnvironmentVariable variable(kBaseUrlVariable, "https://elsewhere.example.com/api");
        EXPECT_EQ(AppConfig::environmentRefusal(), std::nullopt);
        EXPECT_EQ(AppConfig::fromEnvironment().apiBaseUrl, QUrl(QStringLiteral("https://elsewhere.example.com/api")));
    }
    {
        ScopedEnvironmentVariable variable(kBaseUrlVariable, QByteArray());
        EXPECT_EQ(AppConfig::environmentRefusal(), std::nullopt);
        EXPECT_EQ(AppConfig::fromEnvironment().apiBaseUrl, AppConfig::builtInApiBaseUrl());
    }
}

TEST(ApiBaseUrlOverride, TheBuiltInAddressIsHttps)
{
    EXPECT_EQ(AppConfig::apiBaseUrlRefusal(AppConfig::builtInApiBaseUrl().toString()), std::nullopt);
    EXPECT_TRUE(AppConfig::builtInApiBaseUrl().path().endsWith(QStringLiteral("/api")));
}

} // namespace
} // namespace kestrine::test
