#include "core/errors/error_text.h"
#include "features/books/data/web_page_fetcher.h"

#include "support/service_stub.h"
#include "support/test_environment.h"
#include "support/test_tls.h"

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

std::string webFetchFailure(const QString& address, WebFetchSettings settings = {})
{
    try {
        test::await(fetchWebPageHtml(address, settings));
    } catch (...) {
        return errorText(std::current_exception()).toStdString();
    }
    return "<fetched>";
}

StubResponse webPage(std::string body, int status = 200)
{
    return StubResponse::text(std::move(body), "text/html; charset=utf-8", status);
}

} // namespace

TEST(WebPageFetch, SendsItsHeadersAndDecodesUtf8)
{
    ServiceStub stub;
    stub.on("GET", "/page", [](const StubRequest&) { return webPage("<p>Grüße 你好</p>"); });
    const QString html = test::await(fetchWebPageHtml(stub.origin() + QStringLiteral("/page")));
    EXPECT_EQ(html, QStringLiteral("<p>Grüße 你好</p>"));
    const auto requests = stub.requestsTo("/page");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("user-agent"),
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/120.0.0.0 Safari/537.36");
    EXPECT_EQ(requests[0].header("accept"), "text/html");
    EXPECT_FALSE(requests[0].header("satoken").has_value());
}

TEST(WebPageFetch, Failures)
{
    ServiceStub stub;
    stub.on("GET", "/created", [](const StubRequest&) { return webPage("<p>x</p>", 201); });
    stub.on("GET", "/gbk", [](const StubRequest&) { return webPage("<p>\xc4\xe3\xba\xc3</p>"); });
    stub.on("GET", "/big", [](const StubRequest&) { return webPage(std::string(4096, 'x')); });
    stub.on("GET", "/to-file", [](const StubRequest&) {
        StubResponse answer = webPage("", 302);
        answer.headers.push_back({ "Location", "file:///etc/passwd" });
        return answer;
    });
    // Claimed to be gzip, and not: Qt cannot unpack it.
    stub.on("GET", "/broken-gzip", [](const StubRequest&) {
        StubResponse answer = StubResponse::text("<p>x</p>", "application/octet-stream");
        answer.headers.push_back({ "Content-Encoding", "gzip" });
        return answer;
    });
    WebFetchSettings small;
    small.maxBodyBytes = 1024;
    const QString origin = stub.origin();
    EXPECT_EQ(webFetchFailure(origin + "/missing"), "Exception: HTTP 404");
    EXPECT_EQ(webFetchFailure(origin + "/created"), "Exception: HTTP 201");
    EXPECT_EQ(webFetchFailure(origin + "/gbk"), "Exception: 网页内容不是有效的 UTF-8 文本，无法导入");
    EXPECT_EQ(webFetchFailure(origin + "/big", small), "Exception: 网页内容超过 1 KB，无法导入");
    EXPECT_EQ(webFetchFailure(origin + "/broken-gzip"), "Exception: 网页内容无法解压，可能已损坏，无法导入");
    // Qt follows no redirect to a scheme other than http(s): the transfer fails.
    EXPECT_EQ(webFetchFailure(origin + "/to-file"), "网络请求失败，请稍后重试");
    for (const char* refused : { "file:///etc/passwd", "qrc:/images/a.png", "javascript:alert(1)", "https://" }) {
        EXPECT_EQ(webFetchFailure(QString::fromLatin1(refused)), "Exception: 只能抓取 http 或 https 开头的网址")
            << refused;
    }
    // Only the pages asked for reached the stub: never the file.
    EXPECT_EQ(stub.requests().size(), 6u);
}

TEST(WebPageFetch, RefusesARedirectFromHttpsToHttp)
{
    TestCertificateAuthority authority;
    authority.trustInThisProcess();
    ServiceStub plain;
    plain.on("GET", "/page", [](const StubRequest&) { return webPage("<p>plain</p>"); });
    ServiceStub secure(authority.issue({ QStringLiteral("localhost") }));
    const std::string target = (plain.origin() + QStringLiteral("/page")).toStdString();
    secure.on("GET", "/start", [target](const StubRequest&) {
        StubResponse answer = webPage("", 301);
        answer.headers.push_back({ "Location", target });
        return answer;
    });
    EXPECT_EQ(
        webFetchFailure(secure.origin() + "/start"), "Exception: 网页从 https 跳转到了不加密的 http 地址，已停止抓取");
    EXPECT_TRUE(plain.requests().empty());
}
