#include "network_fixture.h"

#include "core/errors/error_text.h"
#include "core/network/http_client.h"
#include "core/network/transfer.h"
#include "support/trickle.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace kestrine::test {
namespace {

constexpr qint64 kBound = 256 * 1024;
constexpr std::chrono::milliseconds kReceive { 10000 };

// A plain client on the fake clock with a body bound of kBound.
std::shared_ptr<HttpClient> boundedClient(const ServiceStub& stub, const std::shared_ptr<FakeClock>& clock)
{
    TransferLimits limits;
    limits.receive = kReceive;
    return createPlainHttpClient(stub.origin(), limits, kBound, {}, clock);
}

// The failure `task` ends with. One still running once the wait gives up fails the test, and the stub
// is stopped so that it ends.
HttpException failureOf(QCoro::Task<HttpResponse>&& task, ServiceStub& stub)
{
    std::optional<HttpResponse> response;
    std::exception_ptr error;
    QCoro::Task<bool> settled = detail::settle<HttpResponse>(std::move(task), response, error);
    if (!waitUntil([&] { return settled.isReady(); })) {
        ADD_FAILURE() << "the transfer did not end by itself";
        stub.stop();
        waitUntil([&] { return settled.isReady(); });
    }
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const HttpException& failure) {
        return failure;
    } catch (...) {
    }
    ADD_FAILURE() << "the transfer did not fail with an HTTP failure";
    return HttpException(HttpErrorKind::unknown, QStringLiteral("no failure"));
}

// The body goes on for as long as the stub allows (far past the bound): the client stops at the
// bound by itself, in memory and on its way to a file, and keeps nothing.
TEST(HttpBodyBound, ABodyPastItsBoundEndsThereWhereverItGoes)
{
    struct Case {
        const char* name;
        bool toFile;
        // Declared in the head; none sends chunks without a length.
        std::optional<size_t> declared;
        // What the server may send before it waits for ever.
        size_t allowed;
        // The request's own bound, in place of the client's.
        std::optional<qint64> requestBound;
        bool refused;
    };
    const size_t past = size_t(kBound) + 4 * StubStream::kChunkBytes;
    const std::vector<Case> cases {
        { "in memory, no length", false, std::nullopt, past, std::nullopt, true },
        { "to a file, no length", true, std::nullopt, past, std::nullopt, true },
        // A head that declares too much is refused before any of the body is taken.
        { "in memory, declared too long", false, size_t(kBound) + 1, 0, std::nullopt, true },
        { "to a file, declared too long", true, size_t(kBound) + 1, 0, std::nullopt, true },
        { "in memory, exactly the bound", false, size_t(kBound), size_t(kBound), std::nullopt, false },
        { "to a file, exactly the bound", true, size_t(kBound), size_t(kBound), std::nullopt, false },
        { "the request's own smaller bound", false, std::nullopt, 2 * StubStream::kChunkBytes, 1024, true },
        { "the request's own larger bound", true, size_t(kBound) * 2, size_t(kBound) * 2, kBound * 2, false },
    };
    auto clock = std::make_shared<FakeClock>();
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceStub stub;
        const std::string path = "/body" + std::to_string(++row);
        const std::shared_ptr<StubStream> stream = stub.stream("GET", path, c.allowed, c.declared);
        auto client = boundedClient(stub, clock);
        QTemporaryDir folder;
        const QString target = folder.filePath(QStringLiteral("body.bin"));
        HttpRequest request;
        request.path = QString::fromStdString(path);
        request.maxBodyBytes = c.requestBound;
        if (c.toFile) {
            request.saveToFile = target;
        }
        if (!c.refused) {
            const HttpResponse response = await(client->send(request));
            EXPECT_EQ(c.toFile ? QFileInfo(target).size() : response.body.size(), qint64(*c.declared));
            continue;
        }
        const HttpException error = failureOf(client->send(request), stub);
        EXPECT_TRUE(error.isBodyTooLarge()) << error.message().toStdString();
        EXPECT_EQ(errorText(std::make_exception_ptr(error)), QStringLiteral("服务器返回的数据过大，无法处理"));
        // Nothing of it stays behind, not even a hidden temporary file.
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
        if (c.declared) {
            EXPECT_EQ(stream->sent(), 0u);
        }
    }
}

// Qt's network thread reads ahead of a UI thread that is busy (writing to a slow disk, say) only so
// far: then the sender is held back, so memory does not grow with the body however fast it comes.
TEST(HttpBodyBound, AReaderThatFallsBehindHoldsTheSenderBack)
{
    constexpr qint64 kLargeBound = qint64(32) << 20;
    constexpr size_t kOffered = size_t(96) << 20;
    ServiceStub stub;
    const std::shared_ptr<StubStream> stream = stub.stream("GET", "/flood", kOffered);
    auto client = createPlainHttpClient(stub.origin(), TransferLimits(), kLargeBound);
    std::optional<bool> heldBack;
    size_t sentMeanwhile = 0;
    HttpRequest request;
    request.path = QStringLiteral("/flood");
    // The first piece keeps the UI thread busy until the sender is stuck, or has sent all it may.
    request.onReceiveProgress = [&](qint64, qint64) {
        if (!heldBack) {
            heldBack = stream->waitUntilHeldBack(std::chrono::milliseconds(300));
            sentMeanwhile = stream->sent();
        }
    };
    const HttpException error = failureOf(client->send(request), stub);
    ASSERT_TRUE(heldBack.has_value());
    EXPECT_TRUE(*heldBack) << sentMeanwhile;
    EXPECT_LT(sentMeanwhile, size_t(24) << 20);
    EXPECT_TRUE(error.isBodyTooLarge()) << error.message().toStdString();
}

// The limit between two pieces of the body starts afresh with each piece, so only the whole
// transfer's limit ends a body that trickles in for ever.
TEST(HttpBodyBound, AnOverallLimitEndsABodyThatNeverStopsTrickling)
{
    auto clock = std::make_shared<FakeClock>();
    ServiceStub stub;
    const std::shared_ptr<StubStream> stream = stub.stream("GET", "/trickle", 0);
    TransferLimits limits;
    limits.receive = kReceive;
    limits.overall = std::chrono::milliseconds(35000);
    auto client = createPlainHttpClient(stub.origin(), limits, kBound, {}, clock);

    auto fetching = client->get(QStringLiteral("/trickle"));
    for (int piece = 0; piece < 3; ++piece) {
        ASSERT_TRUE(trickle(*stream, *clock, kReceive, std::chrono::milliseconds(9000))) << piece;
    }
    ASSERT_TRUE(trickle(*stream, *clock, kReceive, std::chrono::milliseconds(7999)));
    QCoreApplication::processEvents();
    EXPECT_FALSE(fetching.isReady());
    clock->advance(std::chrono::milliseconds(1));
    const HttpException error = failureOf(std::move(fetching), stub);
    EXPECT_EQ(error.kind(), HttpErrorKind::receiveTimeout) << error.message().toStdString();
    EXPECT_TRUE(error.message().contains(QStringLiteral("35000"))) << error.message().toStdString();
    EXPECT_EQ(errorText(std::make_exception_ptr(error)), QStringLiteral("等待服务器响应超时，请稍后重试"));
}

} // namespace
} // namespace kestrine::test

namespace kestrine::test {
namespace {

// What reaches the sink never passes the bound: each piece is weighed before any of it is written,
// so a piece that would take the body past it is not written at all.
TEST(HttpBodyBound, APiecePastTheBoundNeverReachesTheSink)
{
    constexpr qint64 kSmallBound = 100;
    for (const size_t sent : { size_t(150), size_t(3) * StubStream::kChunkBytes }) {
        SCOPED_TRACE(sent);
        ServiceStub stub;
        const std::shared_ptr<StubStream> stream = stub.stream("GET", "/pieces", sent);
        QNetworkAccessManager manager;
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        TransferWatchOptions options(kSmallBound);
        options.sink = &sink;
        QNetworkRequest request(QUrl(stub.origin() + QStringLiteral("/pieces")));
        acceptBoundedEncodings(request);
        QNetworkReply* reply = manager.get(request);
        const TransferOutcome outcome = await(runTransfer(reply, options));
        EXPECT_TRUE(outcome.bodyTooLarge);
        EXPECT_LE(sink.data().size(), kSmallBound);
        EXPECT_TRUE(outcome.body.isEmpty());
    }
}

} // namespace
} // namespace kestrine::test
