#include "shared/web/web_page_view.h"
#include "shared/web/web_site.h"
#include "shared/web/web_view_providers.h"

#include "support/service_stub.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace kestrine;
using namespace kestrine::test;

TEST(WebViewRules, AddressesAndSites)
{
    struct Address {
        const char* url;
        bool shown;
    };
    for (const Address& a : std::initializer_list<Address> { { "https://example.org/a", true },
             { "HTTP://example.org", true }, { "about:blank", true }, { "about:config", false },
             { "file:///etc/passwd", false }, { "qrc:/kestrine/x.png", false }, { "javascript:alert(1)", false },
             { "data:text/html,<p>x</p>", false }, { "https://", false } }) {
        EXPECT_EQ(isWebViewAddress(QUrl(QString::fromLatin1(a.url))), a.shown) << a.url;
    }
    struct Pair {
        const char* a;
        const char* b;
        bool same;
    };
    for (const Pair& p : std::initializer_list<Pair> { { "https://www.Example.org/a", "http://example.org/b", true },
             { "https://example.org", "https://news.example.org", false },
             { "https://example.org", "https://example.com", false }, { "file:///a", "file:///b", false } }) {
        EXPECT_EQ(isSameWebSite(QUrl(QString::fromLatin1(p.a)), QUrl(QString::fromLatin1(p.b))), p.same)
            << p.a << " " << p.b;
    }
}

// The real browser engine, loaded from its own library, shows a page of the loopback stub, and tells
// the status of one the stub answers with a failure.
TEST(WebViewEngine, LoadsAPageFromTheStub)
{
    ServiceStub stub;
    stub.on("GET", "/page", [](const StubRequest&) {
        return StubResponse::text("<html><head><title>Stub</title></head><body><h1>Stub article</h1></body></html>",
            "text/html; charset=utf-8");
    });
    stub.on("GET", "/gone", [](const StubRequest&) {
        return StubResponse::text("<html><body><h1>Not Found</h1></body></html>", "text/html; charset=utf-8", 404);
    });
    std::unique_ptr<WebPageView> view(createEngineWebPageView(nullptr, -1));
    ASSERT_NE(view, nullptr);
    view->resize(800, 600);
    view->show();
    QSignalSpy finished(view.get(), &WebPageView::loadFinished);
    const QUrl address(stub.origin() + QStringLiteral("/page"));
    view->load(address);
    // The engine's first start takes a while on a busy machine; the wait ends with the signal.
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_TRUE(finished.first().first().toBool());
    EXPECT_EQ(view->url(), address);
    EXPECT_EQ(view->failedHttpStatus(), 0);
    EXPECT_EQ(stub.requestsTo("/page").size(), 1u);

    // A page the site answers with a failure ends the load with its status, known as the end is told
    // (the page names it then): the network worked.
    std::vector<int> statusAtEnd;
    QObject::connect(view.get(), &WebPageView::loadFinished, view.get(),
        [&statusAtEnd, &view] { statusAtEnd.push_back(view->failedHttpStatus()); });
    finished.clear();
    view->load(QUrl(stub.origin() + QStringLiteral("/gone")));
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_FALSE(finished.first().first().toBool());
    EXPECT_EQ(statusAtEnd, std::vector<int> { 404 });
    EXPECT_EQ(view->failedHttpStatus(), 404);
    finished.clear();
    view->load(address);
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_EQ(view->failedHttpStatus(), 0);

    // A local file is never loaded.
    view->load(QUrl(QStringLiteral("file:///etc/hostname")));
    EXPECT_EQ(view->url(), address);
}

// A page asks for a permission and follows a link to another site: the permission is denied and the
// link is handed to the page instead of being opened in the view.
TEST(WebViewEngine, DeniesPermissionsAndHandsOverLinksToOtherSites)
{
    ServiceStub stub;
    stub.on("GET", "/page", [](const StubRequest&) {
        return StubResponse::text("<html><body><a id=\"out\" href=\"https://other.invalid/x\">out</a><script>"
                                  "Notification.requestPermission().then(function (p) {"
                                  "  fetch('/report?notification=' + p).then(function () {"
                                  "    document.getElementById('out').click(); }); });"
                                  "</script></body></html>",
            "text/html; charset=utf-8");
    });
    stub.on("GET", "/report", [](const StubRequest&) { return StubResponse::text("ok"); });
    std::unique_ptr<WebPageView> view(createEngineWebPageView(nullptr, -1));
    ASSERT_NE(view, nullptr);
    view->resize(400, 300);
    view->show();
    QSignalSpy external(view.get(), &WebPageView::externalLinkRequested);
    const QUrl address(stub.origin() + QStringLiteral("/page"));
    view->load(address);
    ASSERT_TRUE(external.wait(120000));
    EXPECT_EQ(external.first().first().toUrl(), QUrl(QStringLiteral("https://other.invalid/x")));
    const auto reports = stub.requestsTo("/report");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].param("notification"), "denied");
    EXPECT_EQ(view->url(), address);
}

// A site's cookie set in one learner's view: their next view sends it back, another learner's view
// of the same site does not.
TEST(WebViewEngine, KeepsEachLearnersCookiesToThem)
{
    ServiceStub stub;
    stub.on("GET", "/login", [](const StubRequest&) {
        StubResponse response = StubResponse::text("<html><body>signed in</body></html>", "text/html; charset=utf-8");
        response.headers.emplace_back("Set-Cookie", "site=anna; Path=/");
        return response;
    });
    stub.on("GET", "/page", [](const StubRequest&) {
        return StubResponse::text("<html><body>page</body></html>", "text/html; charset=utf-8");
    });
    // Loads `path` in a new view of `learner`'s and gives the cookie the site received.
    const auto visit = [&stub](qint64 learner, const char* path) {
        std::unique_ptr<WebPageView> view(createEngineWebPageView(nullptr, learner));
        EXPECT_NE(view, nullptr);
        if (!view) {
            return std::string("no view");
        }
        view->resize(400, 300);
        view->show();
        QSignalSpy finished(view.get(), &WebPageView::loadFinished);
        view->load(QUrl(stub.origin() + QString::fromLatin1(path)));
        EXPECT_TRUE(finished.wait(120000));
        const auto received = stub.requestsTo(path);
        return received.empty() ? std::string("not asked") : received.back().header("Cookie").value_or("");
    };
    EXPECT_EQ(visit(11, "/login"), "");
    EXPECT_EQ(visit(11, "/page"), "site=anna");
    EXPECT_EQ(visit(22, "/page"), "") << "the next learner's view sends the cookie of the one before";
    EXPECT_EQ(visit(-1, "/page"), "");
}
