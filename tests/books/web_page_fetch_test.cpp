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
        test::await(fetchWebPage(address, settings));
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
    const WebPageText page = test::await(fetchWebPage(stub.origin() + QStringLiteral("/page")));
    EXPECT_EQ(page.text, QStringLiteral("<p>Grüße 你好</p>"));
    EXPECT_FALSE(page.plain);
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
            html = test::await(fetchWebPage(stub.origin() + "/" + QString::number(i))).text.toStdString();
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

namespace {

// What the import makes of an answer: its text ("plain: " before plain text), or the sentence it is
// refused with.
std::string webAnswer(const QByteArray& body, const std::optional<QByteArray>& contentType)
{
    try {
        const WebPageText page = decodeWebPage(body, contentType);
        return (page.plain ? "plain: " : "") + page.text.toStdString();
    } catch (...) {
        return errorText(std::current_exception()).toStdString();
    }
}

const std::string kNotText = "Exception: 网页内容不是可以读取的文字，无法导入";

// An answer, and what the import makes of it (webAnswer).
struct WebAnswerCase {
    const char* name;
    QByteArray body;
    std::optional<QByteArray> contentType;
    std::string read;
};

template <size_t N> void expectAnswers(const WebAnswerCase (&cases)[N])
{
    for (const WebAnswerCase& c : cases) {
        EXPECT_EQ(webAnswer(c.body, c.contentType), c.read) << c.name;
    }
}

// Bytes of noise, the same each run.
QByteArray webNoise(qsizetype size, quint32 state = 12345)
{
    QByteArray noise;
    noise.reserve(size);
    while (noise.size() < size) {
        state = state * 1103515245u + 12345u;
        noise.push_back(char(state >> 24));
    }
    return noise;
}

} // namespace

// An answer is read as the MIME Sniffing Standard reads it: a page or XML as the answer calls it,
// whatever control stands in it (a browser shows the page, and the control as nothing); plain text,
// and an answer of no type or another type, as text only when no byte of its header is binary data;
// and a file that is no text by its signature whatever the answer calls it.
TEST(WebPageFetch, TellsTextFromBinaryAsTheSniffingStandardDoes)
{
    const std::optional<QByteArray> html("text/html");
    const std::optional<QByteArray> plain("text/plain");
    const WebAnswerCase cases[] = {
        // Controls a page holds are no reason to refuse it, and are shown as nothing.
        { "a vertical tab in a page's title",
            "<title>Tab\x0B"
            "bed</title><p>x</p>",
            html, "<title>Tabbed</title><p>x</p>" },
        { "a backspace in a meta description",
            "<meta name=\"description\" content=\"back\x08space\"><p>Words\x01 and\x7F more</p>", html,
            "<meta name=\"description\" content=\"backspace\"><p>Words and more</p>" },
        { "a control in a page sent as XHTML",
            "<?xml version=\"1.0\"?><p>a\x1F"
            "b</p>",
            QByteArray("application/xhtml+xml"), "<?xml version=\"1.0\"?><p>ab</p>" },
        // Plain text, and what names no type a browser knows, with a control in its header is binary.
        { "a control in plain text", "line one\x01\nline two", plain, kNotText },
        { "a control in an answer of no type", "line one\x01", std::nullopt, kNotText },
        { "a control in an answer of an unknown type", "line one\x02", QByteArray("application/unknown"), kNotText },
        { "a control past the header of plain text", QByteArray(1500, 'a') + "\x01", plain,
            "plain: " + std::string(1500, 'a') },
        // Plain text is its text as written, markup and all.
        { "plain text", "#include <stdio.h>\n\na<b && c>d", QByteArray("text/plain; charset=utf-8"),
            "plain: #include <stdio.h>\n\na<b && c>d" },
        { "plain text starting as a picture's name would", "BMW and GIF are words", plain,
            "plain: BMW and GIF are words" },
        // Of no type or another type: a page when it starts with the markup of one, else text.
        { "a page of no type", "\n  <!DOCTYPE html><p>x</p>", std::nullopt, "\n  <!DOCTYPE html><p>x</p>" },
        { "a page of no type starting with a paragraph", "<P>x", QByteArray("application/octet-stream"), "<P>x" },
        { "XML of no type", "<?xml version=\"1.0\"?><p>x</p>", QByteArray("*/*"), "<?xml version=\"1.0\"?><p>x</p>" },
        { "text of no type", "Hello <world>", std::nullopt, "plain: Hello <world>" },
        { "JSON", "{\"a\": \"<b>\"}", QByteArray("application/json"), "plain: {\"a\": \"<b>\"}" },
        { "no MIME type at all", "Hello", QByteArray("html"), "plain: Hello" },
        // Files that are no text, by their signatures, whatever the answer calls them.
        { "a WOFF2 font", QByteArray("wOF2\x00\x01\x00\x00", 8) + "<p>x</p>", html, kNotText },
        { "an OpenType font", QByteArray("OTTO\x00\x0B\x00\x80", 8), html, kNotText },
        { "a TrueType font", QByteArray("\x00\x01\x00\x00\x00\x0B", 6), html, kNotText },
        { "a WOFF font", "wOFFOTTO<p>x</p>", html, kNotText },
        { "an icon", QByteArray("\x00\x00\x01\x00\x01\x00", 6), html, kNotText },
        { "a bitmap", QByteArray("BM\x36\x10\x0E\x00\x00\x00\x00\x00\x36\x00", 12), html, kNotText },
        { "an MP3 with its tag", QByteArray("ID3\x04\x00\x00\x00\x00\x01\x00", 10), html, kNotText },
        { "an MP3 without its tag", QByteArray("\xFF\xFB\x90\x64", 4) + QByteArray(413, 'a') + "\xFF\xFB\x90\x64", html,
            kNotText },
        { "a MIDI sound", QByteArray("MThd\x00\x00\x00\x06\x00\x01", 10), html, kNotText },
        { "an AIFF sound",
            QByteArray("FORM\x00\x01\x02\x03"
                       "AIFFCOMM",
                16),
            html, kNotText },
        { "a WebP picture", QByteArray("RIFF\x24\x00\x00\x00WEBPVP8 ", 16), html, kNotText },
        { "a PostScript file", "%!PS-Adobe-3.0\n%%Title: x", html, kNotText },
        { "an AVIF picture",
            QByteArray("\x00\x00\x00\x1C"
                       "ftypavif",
                12),
            html, kNotText },
        { "a PDF sent as plain text", "%PDF-1.7\n1 0 obj", plain, kNotText },
        // Noise sent as a page: its bytes read as windows-1252 are controls and unassigned bytes
        // throughout.
        { "noise sent as a page", webNoise(4096), html, kNotText },
    };
    expectAnswers(cases);
}

// A page in UTF-16, known by its byte order mark or named by its answer, is told from binary data as
// any other: noise after a UTF-16 byte order mark is no page, whatever the answer calls it.
TEST(WebPageFetch, ChecksAPageInUtf16AsAnyOther)
{
    const QByteArray noise = webNoise(200 * 1024, 777);
    const QByteArray page = webUtf16Le(QStringLiteral("<p>Gr\u00FC\u00DFe \u4F60\u597D</p>"));
    const WebAnswerCase cases[] = {
        { "noise after a little-endian mark, as a page", "\xFF\xFE" + noise, QByteArray("text/html"), kNotText },
        { "noise after a big-endian mark, as a page", "\xFE\xFF" + noise, QByteArray("text/html"), kNotText },
        { "noise after a mark, as plain text", "\xFF\xFE" + noise, QByteArray("text/plain"), kNotText },
        { "noise named UTF-16 by its answer", noise, QByteArray("text/html; charset=utf-16le"), kNotText },
        { "a control in plain text in UTF-16", "\xFF\xFE" + webUtf16Le(QStringLiteral("a\u0001b")),
            QByteArray("text/plain"), kNotText },
        { "a page in UTF-16", "\xFF\xFE" + page, QByteArray("text/html"),
            QStringLiteral("<p>Gr\u00FC\u00DFe \u4F60\u597D</p>").toStdString() },
        { "plain text in UTF-16", "\xFF\xFE" + webUtf16Le(QStringLiteral("\u4F60\u597D, world")),
            QByteArray("text/plain"), QStringLiteral("plain: \u4F60\u597D, world").toStdString() },
        { "a page in UTF-16 of no type", "\xFF\xFE" + page, std::nullopt,
            QStringLiteral("<p>Gr\u00FC\u00DFe \u4F60\u597D</p>").toStdString() },
    };
    expectAnswers(cases);
}
