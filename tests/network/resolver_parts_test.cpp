#include "core/config/app_config.h"
#include "core/network/doh_resolver.h"
#include "core/network/host_resolution.h"
#include "core/network/system_proxy.h"
#include "support/test_environment.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

namespace kestrine {
namespace {

TEST(DohAnswer, TakesOnlyAddressesOfARecords)
{
    struct Case {
        const char* body;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        { R"({"Status":0,"Answer":[{"name":"a.test.","type":1,"TTL":60,"data":"1.2.3.4"}]})", { "1.2.3.4" } },
        { R"({"Answer":[{"type":5,"data":"alias.test."},{"type":1,"data":"5.6.7.8"},{"type":1,"data":"9.9.9.9"}]})",
            { "5.6.7.8", "9.9.9.9" } },
        { R"({"Answer":[{"type":5,"data":"alias.test."}]})", {} },
        { R"({"Answer":[{"type":1,"data":"not-an-address"},{"type":"1","data":"1.1.1.1"},{"type":1},"x",{"type":1.0,"data":"2.2.2.2"}]})",
            { "2.2.2.2" } },
        { R"({"Status":3})", {} },
        { R"({"Answer":null})", {} },
    };
    for (const Case& c : cases) {
        QStringList found;
        for (const QHostAddress& address : parseDohAnswer(c.body)) {
            found.append(address.toString());
        }
        EXPECT_EQ(found, c.expected) << c.body;
    }
}

TEST(DohAnswer, RefusesBodiesThatAreNoJsonObject)
{
    for (const char* body : { "<html>", "[1,2]", "", "{\"Answer\":3}" }) {
        EXPECT_ANY_THROW(parseDohAnswer(body)) << body;
    }
}

TEST(DohQuery, EncodesTheHostAsOneQueryValue)
{
    const QUrl url
        = DohResolver::queryUrl(QUrl("https://127.0.0.1:5353/resolve"), QStringLiteral("a.test&type=AAAA#x"));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue("name", QUrl::FullyDecoded), "a.test&type=AAAA#x");
    EXPECT_EQ(query.allQueryItemValues("type"), QStringList { "A" });
    EXPECT_EQ(url.fragment(), QString());
    EXPECT_EQ(url.path(), "/resolve");
}

TEST(HostChoice, PrefersTheFirstIpv4Address)
{
    EXPECT_EQ(
        HostResolver::choose({ QHostAddress("::1"), QHostAddress("10.0.0.2"), QHostAddress("10.0.0.3") }).toString(),
        "10.0.0.2");
    EXPECT_EQ(HostResolver::choose({ QHostAddress("fe80::2"), QHostAddress("::1") }).toString(), "fe80::2");
}

TEST(BuiltInAddressTable, PinsTheBuiltInServiceHostWhateverAddressTheRunUses)
{
    // A run pointed elsewhere must not send that host to the service's fixed address.
    test::ScopedEnvironmentVariable variable("KESTRINE_API_BASE_URL", "https://elsewhere.example.com/api");
    const QHash<QString, QStringList> table = HostResolutionSettings::defaults().pinnedAddresses;
    const QString serviceHost = AppConfig::builtInApiBaseUrl().host();
    ASSERT_FALSE(serviceHost.isEmpty());
    ASSERT_TRUE(table.contains(serviceHost)) << table.keys().join(' ').toStdString();
    EXPECT_EQ(table.value(serviceHost).size(), 1);
    EXPECT_TRUE(QHostAddress(table.value(serviceHost).value(0)).protocol() == QAbstractSocket::IPv4Protocol);
    EXPECT_FALSE(table.contains(QStringLiteral("elsewhere.example.com")));
    EXPECT_EQ(table.value(QStringLiteral("localhost")), QStringList { QStringLiteral("127.0.0.1") });
    EXPECT_EQ(table.size(), 2);
}

TEST(SystemProxy, QuotedWithoutCredentials)
{
    struct Case {
        QString text;
        QString expected;
    };
    const std::vector<Case> cases = {
        { "http://bob:s3cret@proxy.test:3128", "http://proxy.test:3128" },
        { "PROXY alice:p@ss@10.0.0.1:8080; DIRECT", "PROXY 10.0.0.1:8080; DIRECT" },
        { "socks5://user@proxy.test:1080", "socks5://proxy.test:1080" },
        { "proxy.test:3128", "proxy.test:3128" },
        { "http://u:abc=def@proxy:8080", "http://proxy:8080" },
        { "http://u:pa/ss@p:1", "http://p:1" },
        { "http://u:a;b,c@p:1", "http://p:1" },
        { "u:x=y@p:1", "p:1" },
        { "HTTPS://u:p//q@p:1/", "HTTPS://p:1/" },
        { "http://a:x;y@h1:1;socks5://b:z@h2:2", "http://h1:1;socks5://h2:2" },
        { "PROXY a:b@h1:1, PROXY c:d=e@h2:2", "PROXY h1:1, PROXY h2:2" },
        // A password may hold blanks: an address's user information runs from "//" to its last "@".
        { "http://bob:s3 cret@proxy.test:3128", "http://proxy.test:3128" },
        { "http://bob:a b\tc@proxy.test:3128; DIRECT", "http://proxy.test:3128; DIRECT" },
        { "http://u:p q@h1:1 socks5://v:r s@h2:2", "http://h1:1 socks5://h2:2" },
        { "http://h1:1 http://u:x y@h2:2", "http://h1:1 http://h2:2" },
        { "PROXY http://u:x y@h1:1", "PROXY http://h1:1" },
        { QStringLiteral("PROXY\u3000http://u:x\u00a0y@h1:1"), QStringLiteral("PROXY\u3000http://h1:1") },
        { "", "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(withoutCredentials(c.text), c.expected) << c.text.toStdString();
    }
}

TEST(SystemProxy, NamedInTheLookupFailure)
{
    EXPECT_EQ(HostResolver::lookupFailureMessage("svc.test", std::nullopt),
        "Failed host lookup: svc.test (system DNS, DoH and pinned IP all failed; proxy detected: none)");
    EXPECT_EQ(HostResolver::lookupFailureMessage("svc.test", QStringLiteral("http://bob:s3cret@proxy.test:3128")),
        "Failed host lookup: svc.test (system DNS, DoH and pinned IP all failed; proxy detected: "
        "http://proxy.test:3128)");
}

} // namespace
} // namespace kestrine
