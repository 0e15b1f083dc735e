// Pictures named by the service load without the learner's credentials and within a pixel cap.
#include "shared/images/network_image_loader.h"

#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "core/providers/clock_provider.h"
#include "shared/images/image_providers.h"

#include "support/fake_clock.h"
#include "support/service_stub.h"
#include "support/test_environment.h"
#include "support/wait.h"

#include <QBuffer>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Encodes a real PNG of the given size in memory, so the loader's decoding and its caps are tried
// on true dimensions. The string is copied by length, so zero bytes in the data survive.
std::string communityPng(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A QImage made from a size alone has undefined pixels; filling it makes the encoded bytes the
    // same on each run.
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

TEST(NetworkImageLoader, LoadsWithoutCredentialsWithinTheCapAndOnlyOverHttp)
{
    ServiceStub stub;
    stub.on("GET", "/uploads/small.png",
        [](const StubRequest&) { return StubResponse::text(communityPng(16, 9), "image/png"); });
    stub.on("GET", "/uploads/large.png",
        [](const StubRequest&) { return StubResponse::text(communityPng(200, 200), "image/png"); });
    stub.on("GET", "/uploads/junk.png",
        [](const StubRequest&) { return StubResponse::text("not a picture", "image/png"); });
    // A cap of 10,000 pixels: 16 x 9 is 144 and passes, 200 x 200 is 40,000 and does not.
    auto loader = std::make_shared<NetworkImageLoader>(
        createPlainHttpClient(QString(), TransferLimits(), kImageMaxBytes), 100 * 100);

    const QImage small = await(loader->load(stub.origin() + QStringLiteral("/uploads/small.png")));
    EXPECT_EQ(small.size(), QSize(16, 9));
    // The small picture was the first thing asked for, so its request is at index 0.
    const StubRequest request = stub.requests().at(0);
    EXPECT_EQ(request.header("satoken"), std::nullopt);
    EXPECT_EQ(request.header("cookie"), std::nullopt);
    // Kept: the second load sends nothing.
    EXPECT_FALSE(await(loader->load(stub.origin() + QStringLiteral("/uploads/small.png"))).isNull());
    EXPECT_EQ(stub.requests().size(), 1u);

    // A failed load gives a null image and does not throw, whether the picture is too large,
    // undecodable or not there. Each of the three still reaches the stub, which takes the count
    // from 1 to 4.
    EXPECT_TRUE(await(loader->load(stub.origin() + QStringLiteral("/uploads/large.png"))).isNull());
    EXPECT_TRUE(await(loader->load(stub.origin() + QStringLiteral("/uploads/junk.png"))).isNull());
    EXPECT_TRUE(await(loader->load(stub.origin() + QStringLiteral("/uploads/missing.png"))).isNull());
    EXPECT_EQ(stub.requests().size(), 4u);
    // These must be turned down before anything is sent: other schemes, an address without one, an
    // empty one and one without a host. The count staying at 4 proves it.
    for (const char* refused :
        { "file:///etc/hostname", "/uploads/small.png", "", "javascript:alert(1)", "http:///x.png" }) {
        EXPECT_TRUE(await(loader->load(QString::fromLatin1(refused))).isNull()) << refused;
    }
    EXPECT_EQ(stub.requests().size(), 4u);
}

TEST(NetworkImageLoader, DropsABodyLongerThanItsByteCap)
{
    ServiceStub stub;
    const std::string picture = communityPng(64, 64);
    stub.on("GET", "/uploads/picture.png",
        [picture](const StubRequest&) { return StubResponse::text(picture, "image/png"); });
    // The encoded length is the boundary itself: a cap of exactly this many bytes lets the picture
    // through, one byte less drops it.
    const qint64 size = qint64(picture.size());

    auto exact = std::make_shared<NetworkImageLoader>(
        createPlainHttpClient(QString(), TransferLimits(), kImageMaxBytes), kImageMaxPixels, size);
    EXPECT_EQ(await(exact->load(stub.origin() + QStringLiteral("/uploads/picture.png"))).size(), QSize(64, 64));
    // A second loader, so the picture kept by the first cannot answer. The client's own limit is
    // the same for both, which leaves the loader's cap to decide.
    auto under = std::make_shared<NetworkImageLoader>(
        createPlainHttpClient(QString(), TransferLimits(), kImageMaxBytes), kImageMaxPixels, size - 1);
    EXPECT_TRUE(await(under->load(stub.origin() + QStringLiteral("/uploads/picture.png"))).isNull());
}

} // namespace

// A picture whose server sends a piece now and then, each in time for the limit between pieces,
// ends at its download's deadline on the program's clock (never taking the picture).
TEST(NetworkImageLoader, APictureThatNeverStopsTricklingEndsAtItsDeadline)
{
    // Time stands still unless the test advances it, so the deadline is reached without really
    // waiting.
    auto clock = std::make_shared<FakeClock>();
    ProviderContainer container({ clockProvider.overrideWithValue(std::shared_ptr<Clock>(clock)) });
    ServiceStub stub;
    const std::shared_ptr<StubStream> stream = stub.stream("GET", "/uploads/slow.png", 0);
    std::optional<QImage> loaded;
    std::exception_ptr error;
    // Starts the load without blocking and leaves its outcome in `loaded` or `error`. Both are
    // declared before the task and so outlive it.
    QCoro::Task<bool> loading = kestrine::test::detail::settle<QImage>(
        container.read(networkImageLoaderProvider)->load(stub.origin() + QStringLiteral("/uploads/slow.png")), loaded,
        error);
    const std::chrono::milliseconds silence = container.read(httpLimitsProvider).receive;
    // One second short of the limit between pieces, so that limit never ends the download and the
    // overall deadline has to.
    const std::chrono::milliseconds step = silence - std::chrono::milliseconds(1000);
    std::chrono::milliseconds passed { 0 };
    // Six minutes of a slow server at most: past that the picture still loading is the fault.
    while (!loading.isReady() && passed < std::chrono::minutes(6)) {
        const size_t before = stream->sent();
        stream->allow(16);
        // The clock may move only once the piece is out and a timer for the full silence is set
        // again. Advancing earlier would run down the timer of the piece before, and the load
        // would end for the wrong reason.
        if (!waitUntil([&] {
                return loading.isReady() || (stream->sent() >= before + 16 && clock->hasTimerDueIn(silence));
            })) {
            // FAIL returns from the test at once, so the stub is stopped first while the load is
            // still pending.
            stub.stop();
            FAIL() << "the download's limits do not run on the program's clock";
        }
        // Leaves before another step is counted, so `passed` holds just the time the load lived
        // through.
        if (loading.isReady()) {
            break;
        }
        clock->advance(step);
        passed += step;
    }
    if (!waitUntil([&] { return loading.isReady(); })) {
        stub.stop();
        FAIL() << "the picture still loads after " << passed.count() << " ms";
    }
    ASSERT_TRUE(loaded.has_value());
    EXPECT_TRUE(loaded->isNull());
    // Time moves in whole steps, so the deadline can fall anywhere within one; a step either way
    // is the precision this test has.
    EXPECT_GE(passed, kImageDeadline - step);
    EXPECT_LE(passed, kImageDeadline + step);
}
