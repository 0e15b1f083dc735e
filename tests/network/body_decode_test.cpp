// A body is decoded or refused: one that Qt cannot unpack is never taken as the answer (Qt reports
// it with the answer's own status), and one that inflates past its bound ends at the bound, counted
// as it inflates, wherever the body goes. A large one is read, and freed, off the thread awaiting it.
#include "network_fixture.h"

#include "core/errors/error_text.h"
#include "core/network/api_util.h"
#include "core/network/http_client.h"
#include "support/gzip.h"
#include "support/held_workers.h"
#include "support/thread_time.h"

#include <QDir>
#include <QFileInfo>

namespace kestrine::test {
namespace {

// A body the stub sends as it is, with the encoding it claims.
StubResponse encodedBody(const QByteArray& body, const std::string& encoding = "gzip")
{
    // A type the stub never compresses itself.
    StubResponse answer = StubResponse::text(body.toStdString(), "application/octet-stream");
    answer.headers.push_back({ "Content-Encoding", encoding });
    return answer;
}

TEST(HttpBodyDecode, ABodyThatCannotBeUnpackedOrInflatesPastItsBoundIsRefused)
{
    // Past Qt's own check of compressed bodies (10 MB, 40 times their size), within and past ours.
    constexpr qint64 kBound = qint64(16) << 20;
    struct Case {
        const char* name;
        QByteArray body;
        std::string encoding;
        // None: taken whole, this many bytes.
        std::optional<qint64> inflated;
        bool undecodable;
    };
    const std::vector<Case> cases {
        { "gzip that does not inflate", QByteArray("not gzip at all"), "gzip", std::nullopt, true },
        { "deflate that does not inflate", QByteArray("\x01\x02\x03 no deflate", 14), "deflate", std::nullopt, true },
        { "inflating past the bound", gzippedZeros(kBound * 4), "gzip", std::nullopt, false },
        { "inflating within the bound, far past Qt's check", gzippedZeros(kBound - 1024), "gzip", kBound - 1024,
            false },
    };
    ServiceStub stub;
    int route = 0;
    for (const Case& c : cases) {
        for (const bool toFile : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (toFile ? ", to a file" : ", in memory"));
            const std::string path = "/body" + std::to_string(++route);
            const QByteArray body = c.body;
            const std::string encoding = c.encoding;
            stub.on("GET", path, [body, encoding](const StubRequest&) { return encodedBody(body, encoding); });
            auto client = createPlainHttpClient(stub.origin(), TransferLimits(), kBound);
            QTemporaryDir folder;
            const QString target = folder.filePath(QStringLiteral("body.bin"));
            HttpRequest request;
            request.path = QString::fromStdString(path);
            if (toFile) {
                request.saveToFile = target;
            }
            if (c.inflated) {
                const HttpResponse response = await(client->send(request));
                EXPECT_EQ(toFile ? QFileInfo(target).size() : response.body.size(), *c.inflated);
                continue;
            }
            const HttpException error = expectHttpError(client->send(request));
            if (c.undecodable) {
                EXPECT_TRUE(error.isUndecodable()) << error.message().toStdString();
                EXPECT_EQ(errorText(std::make_exception_ptr(error)),
                    QStringLiteral("服务器返回的数据无法解压，内容可能已损坏，请稍后重试"));
            } else {
                EXPECT_TRUE(error.isBodyTooLarge()) << error.message().toStdString();
                EXPECT_EQ(errorText(std::make_exception_ptr(error)), QStringLiteral("服务器返回的数据过大，无法处理"));
            }
            EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
        }
    }
}

// A large answer is read on the thread pool, so the thread that awaits it (the interface's) goes on
// meanwhile: with the pool's one worker held, an answer asked for after the large one had arrived
// whole is read and handed over while the large one waits for the pool; let go, the large one reads
// as the service wrote it, its keys in their order.
TEST(HttpBodyDecode, ALargeAnswerIsReadOffTheThreadThatAwaitsIt)
{
    std::string text = "{";
    for (int i = 0; i < 2000; ++i) {
        text += (i > 0 ? ",\"k" : "\"k") + std::to_string(1999 - i) + "\":\"" + std::string(64, char('a' + i % 26))
            + "\"";
    }
    text += "}";
    ASSERT_GT(qsizetype(text.size()), kDecodeOnCallerBytes);
    ServiceStub stub;
    stub.on("GET", "/large", [text](const StubRequest&) { return StubResponse::text(text, "application/json"); });
    stub.onJson("GET", "/small", Json { { "small", true } });
    auto client = createPlainHttpClient(stub.origin(), TransferLimits(), qint64(32) << 20);

    HeldWorkers held;
    bool arrived = false;
    HttpRequest request;
    request.path = QStringLiteral("/large");
    request.onReceiveProgress = [&arrived](qint64 received, qint64 total) { arrived = total > 0 && received == total; };
    QCoro::Task<HttpResponse> large = client->send(std::move(request));
    ASSERT_TRUE(waitUntil([&arrived] { return arrived; }));
    EXPECT_EQ(await(client->get(QStringLiteral("/small"))).data, Json({ { "small", true } }));
    EXPECT_FALSE(large.isReady());

    held.release();
    const HttpResponse response = await(std::move(large));
    const Json expected = Json::parse(text);
    EXPECT_EQ(response.data, expected);
    EXPECT_EQ(json::dump(response.data), json::dump(expected));
}

// A large answer's value is freed off the thread that awaited it as well: freeing a tree of many
// values costs that thread about what reading it did. Letting such an answer go costs the thread a
// small part of freeing the same value there.
TEST(HttpBodyDecode, ALargeAnswerIsFreedOffTheThreadThatAwaitsIt)
{
    std::string text = R"({"code":200,"data":[{})";
    for (int i = 1; i < 400000; ++i) {
        text += ",{}";
    }
    text += "]}";
    ServiceStub stub;
    stub.on("GET", "/large", [text](const StubRequest&) { return StubResponse::text(text, "application/json"); });
    auto client = createPlainHttpClient(stub.origin(), TransferLimits(), qint64(32) << 20);
    const HttpResponse fetched = await(client->get(QStringLiteral("/large")));
    ASSERT_EQ(extractApiData(fetched.data).size(), 400000U);
    const CostComparison compared = compareMeasures(
        [&] {
            auto response = std::make_unique<HttpResponse>(fetched);
            return cpuMsOf([&response] { response.reset(); });
        },
        [&] {
            auto data = std::make_unique<Json>(fetched.data);
            return cpuMsOf([&data] { data.reset(); });
        },
        0.25, 0.5);
    EXPECT_TRUE(compared.holds) << compared.firstMs << " ms to let the answer go against " << compared.secondMs
                                << " ms to free its value here";
}

} // namespace
} // namespace kestrine::test
