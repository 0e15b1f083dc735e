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
    EXPECT_EQ(webFetchFailure(origin + "/big", small), "Exception: 网页内容超过 1 KB，无法导入");
    EXPECT_EQ(webFetchFailure(origin + "/broken-gzip"), "Exception: 网页内容无法解压，可能已损坏，无法导入");
    // Qt follows no redirect to a scheme other than http(s): the transfer fails.
    EXPECT_EQ(webFetchFailure(origin + "/to-file"), "网络请求失败，请稍后重试");
    for (const char* refused : { "file:///etc/passwd", "qrc:/images/a.png", "javascript:alert(1)", "https://" }) {
        EXPECT_EQ(webFetchFailure(QString::fromLatin1(refused)), "Exception: 只能抓取 http 或 https 开头的网址")
            << refused;
    }
    // Only the pages asked for reached the stub: never the file.
    EXPECT_EQ(stub.requests().size(), 5u);
}

namespace {

QByteArray webUtf16Le(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

} // namespace

// A page is read as a browser reads it: in the encoding its byte order mark names, else the charset
// of its answer's Content-Type, else its meta, else as its bytes look (UTF-8, else GBK, else
// windows-1252), every label meaning what it means to a browser; a byte that is no text in that
// encoding is one U+FFFD.
TEST(WebPageFetch, ReadsAPageInItsEncodingAsABrowserDoes)
{
    const QString quotes = QString::fromUtf8("\u201CYes,\u201D it\u2019s done\u2026 \u20AC"
                                             "5");
    const QByteArray quoteBytes("\x93Yes,\x94 it\x92s done\x85 \x80"
                                "5");
    const QByteArray gbkWords("\xD1\xA7\xCF\xB0\xD3\xA2\xD3\xEF");
    const QString words = QString::fromUtf8("\u5B66\u4E60\u82F1\u8BED");
    const QByteArray gbMeta("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\">"
                            "</head><body><p>");
    const struct {
        const char* name;
        const char* contentType;
        QByteArray body;
        QString html;
    } cases[] = {
        { "windows-1252 by its header", "text/html; charset=windows-1252", "<p>" + quoteBytes + "</p>",
            "<p>" + quotes + "</p>" },
        { "Latin-1 by its header is windows-1252", "text/html;charset=ISO-8859-1", "<p>" + quoteBytes + "</p>",
            "<p>" + quotes + "</p>" },
        { "GBK by its header", "text/html; charset=GBK", "<p>" + gbkWords + "</p>", "<p>" + words + "</p>" },
        { "GBK by its meta alone", "text/html", gbMeta + gbkWords + "</p>",
            QString::fromLatin1(gbMeta) + words + "</p>" },
        { "Shift_JIS by its header", "text/html; charset=\"Shift_JIS\"",
            "<p>\x82\xB1\x82\xF1\x82\xC9\x82\xBF\x82\xCD</p>",
            QString::fromUtf8("<p>\u3053\u3093\u306B\u3061\u306F</p>") },
        { "Big5 by its meta charset", "text/html", "<meta charset=big5><p>\xA7\x41\xA6\x6E \xC6\xDE\xC6\xDF</p>",
            QString::fromUtf8("<meta charset=big5><p>\u4F60\u597D \u3003\u4EDD</p>") },
        { "Big5 by a meta past the prescan", "text/html",
            "<style>" + QByteArray(1190, ' ') + "</style><meta charset=big5><p>\xA7\x41\xA6\x6E</p>",
            "<style>" + QString(1190, u' ') + QString::fromUtf8("</style><meta charset=big5><p>\u4F60\u597D</p>") },
        { "Shift_JIS by its XML declaration, sent as XHTML", "application/xhtml+xml",
            "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><p>\x82\xB1\x82\xF1</p>",
            QString::fromUtf8("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><p>\u3053\u3093</p>") },
        { "UTF-16 by its byte order mark, over its header", "text/html; charset=utf-8",
            "\xFF\xFE" + webUtf16Le(QString::fromUtf8("<p>Gr\u00FC\u00DFe \u4F60\u597D</p>")),
            QString::fromUtf8("<p>Gr\u00FC\u00DFe \u4F60\u597D</p>") },
        { "UTF-8 with one stray byte", "text/html; charset=utf-8", "<p>caf\xE9 au lait, \xE4\xBD\xA0\xE5\xA5\xBD</p>",
            QString::fromUtf8("<p>caf\uFFFD au lait, \u4F60\u597D</p>") },
        { "the header over the meta", "text/html; charset=utf-8", gbMeta + "\xE4\xBD\xA0</p>",
            QString::fromLatin1(gbMeta) + QString::fromUtf8("\u4F60</p>") },
        { "no label, UTF-8", "text/html",
            "<p>Gr\xC3\xBC\xC3\x9F"
            "e</p>",
            QString::fromUtf8("<p>Gr\u00FC\u00DFe</p>") },
        { "no label, GBK", "text/html", "<p>" + gbkWords + "</p>", "<p>" + words + "</p>" },
        { "no label, windows-1252", "text/html", "<p>" + quoteBytes + "</p>", "<p>" + quotes + "</p>" },
    };
    ServiceStub stub;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        stub.on("GET", "/" + std::to_string(i),
            [&c](const StubRequest&) { return StubResponse::text(c.body.toStdString(), c.contentType); });
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        std::string html;
        try {
            html = test::await(fetchWebPageHtml(stub.origin() + "/" + QString::number(i))).toStdString();
        } catch (...) {
            html = errorText(std::current_exception()).toStdString();
        }
        EXPECT_EQ(html, c.html.toStdString()) << c.name;
    }
}

// A page it cannot read is refused in words the learner knows: one labelled with an encoding that lets
// one text be read as another (a browser shows it as one replacement character), and bytes that are no
// page whatever the answer calls them: a picture or an archive (told by its signature, or by a byte no
// text holds in its first 1445 bytes), before they are read as text in an encoding where every byte
// is a character.
TEST(WebPageFetch, RefusesAPageItCannotRead)
{
    ServiceStub stub;
    stub.on("GET", "/iso-2022-kr", [](const StubRequest&) {
        return StubResponse::text("<p>\x1B$)C\x0E\x21\x21\x0F</p>", "text/html; charset=ISO-2022-KR");
    });
    stub.on("GET", "/meta-hz", [](const StubRequest&) {
        return StubResponse::text("<meta charset=\"hz-gb-2312\"><p>~{<:Ky~}</p>", "text/html");
    });
    stub.on("GET", "/binary", [](const StubRequest&) {
        return StubResponse::text(
            std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x01\x90\xFF\xFE\xC8\xE0\x08\x06\xA3\xB5", 28),
            "text/html; charset=utf-8");
    });
    // A picture of one pixel.
    const QByteArray png = QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==");
    stub.on(
        "GET", "/picture", [&png](const StubRequest&) { return StubResponse::text(png.toStdString(), "text/html"); });
    // 4 KB of noise, the same each run.
    std::string noise;
    for (quint32 state = 12345; noise.size() < 4096;) {
        state = state * 1103515245u + 12345u;
        noise.push_back(char(state >> 24));
    }
    stub.on("GET", "/noise", [&noise](const StubRequest&) { return StubResponse::text(noise, "text/html"); });
    stub.on("GET", "/archive", [](const StubRequest&) {
        return StubResponse::text(std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10), "text/html");
    });
    // A control character past the first 1445 bytes of a page is text read as the rest.
    stub.on("GET", "/late-control", [](const StubRequest&) {
        return StubResponse::text("<p>" + std::string(1500, 'a') + "\x01</p>", "text/html");
    });
    const QString origin = stub.origin();
    for (const char* path : { "/picture", "/noise", "/archive" }) {
        EXPECT_EQ(webFetchFailure(origin + path), "Exception: 网页内容不是可以读取的文字，无法导入") << path;
    }
    EXPECT_EQ(webFetchFailure(origin + "/late-control"), "<fetched>");
    EXPECT_EQ(
        webFetchFailure(origin + "/iso-2022-kr"), "Exception: 网页使用的文字编码（ISO-2022-KR）无法读取，无法导入");
    EXPECT_EQ(webFetchFailure(origin + "/meta-hz"), "Exception: 网页使用的文字编码（hz-gb-2312）无法读取，无法导入");
    EXPECT_EQ(webFetchFailure(origin + "/binary"), "Exception: 网页内容不是可以读取的文字，无法导入");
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
