#include "core/network/http_url.h"

#include <gtest/gtest.h>

namespace kestrine {
namespace {

TEST(HttpUrl, JoinsPathsToTheBaseAsText)
{
    struct Case {
        QString base;
        QString path;
        Json query;
        QString expected;
    };
    const std::vector<Case> cases = {
        { "https://svc.test/api", "/auth/login", Json::object(), "https://svc.test/api/auth/login" },
        { "https://svc.test/api/", "/auth/login", Json::object(), "https://svc.test/api/auth/login" },
        { "https://svc.test:8443/api", "/notes//1", Json::object(), "https://svc.test:8443/api/notes/1" },
        { "https://svc.test/api", "library", Json::object(), "https://svc.test/apilibrary" },
        { "https://svc.test/api", "https://cdn.test/a.png", Json::object(), "https://cdn.test/a.png" },
        { "https://svc.test/api", "http://other.test//x", Json::object(), "http://other.test//x" },
        { "https://svc.test/api", "HTTPS://other.test/x", Json::object(), "https://other.test/x" },
        { "https://svc.test/api", "/notes", Json { { "page", 2 }, { "size", 20 } },
            "https://svc.test/api/notes?page=2&size=20" },
        { "https://svc.test/api", "/notes?sort=new", Json { { "page", 2 } },
            "https://svc.test/api/notes?sort=new&page=2" },
        { "https://svc.test/api", "/search", Json { { "q", "a b&c=d" }, { "skip", nullptr } },
            "https://svc.test/api/search?q=a%20b%26c%3Dd" },
        { "https://svc.test/api", "/tags", Json { { "id", { 1, 2 } }, { "on", true } },
            "https://svc.test/api/tags?id=1&id=2&on=true" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(http_url::join(c.base, c.path, c.query).toString(QUrl::FullyEncoded), c.expected)
            << c.base.toStdString() << " + " << c.path.toStdString();
    }
}

TEST(HttpUrl, ComparesOrigins)
{
    struct Case {
        QString a;
        QString b;
        bool same;
    };
    const std::vector<Case> cases = {
        { "https://svc.test/api/x", "https://svc.test/api", true },
        { "https://svc.test:443/x", "https://SVC.test/api", true },
        { "https://svc.test:8443/x", "https://svc.test/api", false },
        { "http://svc.test/x", "https://svc.test/api", false },
        { "https://evil.test/x", "https://svc.test/api", false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(http_url::sameOrigin(QUrl(c.a), QUrl(c.b)), c.same) << c.a.toStdString();
    }
}

} // namespace
} // namespace kestrine
