/*
 * Checks sharing a page through WeChat: the answer when there is no SDK, the thumbnail that goes
 * along, and the summary text. Pictures are made in memory, served by a local stub and fetched by
 * the service, and a fake SDK records the messages that reach it. The fitting and summary rules
 * are also tested directly, without stub or SDK.
 */
#include "features/notes/data/wechat_share_service.h"

#include "support/service_stub.h"
#include "support/test_environment.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

QByteArray encode(const QImage& image, const char* format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Smooth colours compress well as PNG, which keeps these pictures under the thumbnail limit.
QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 128));
        }
    }
    return image;
}

// Random pixels hardly compress, so the PNG grows with the pixel count. The fixed seed gives the
// same picture on each run.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(42);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, random.generate() | 0xff000000u);
        }
    }
    return image;
}

class FakeWechatSdk final : public platform::WechatSdk {
public:
    bool installed = true;
    bool accept = true;
    std::vector<platform::WechatWebPageMessage> sent;

    QCoro::Task<bool> isInstalled() override { co_return installed; }
    QCoro::Task<bool> sendWebPage(platform::WechatWebPageMessage message) override
    {
        // Recorded before the refusal, so a refused message is counted in the list too.
        sent.push_back(message);
        if (!accept) {
            throw std::runtime_error("sdk refused");
        }
        co_return true;
    }
};

} // namespace

TEST(WechatShareServiceTest, UnavailableHereWithoutAnyRequest)
{
    test::ServiceStub stub;
    // The picture could be fetched, so an empty request list shows that the service did not try.
    stub.on("GET", "/thumb.png", [](const test::StubRequest&) { return test::StubResponse::text("png", "image/png"); });
    WechatShareService service;
    EXPECT_FALSE(test::await(service.isAvailable()));
    for (const bool timeline : { false, true }) {
        WechatShareRequest request { stub.origin() + QStringLiteral("/page"), QStringLiteral("T"), QStringLiteral("D"),
            stub.origin() + QStringLiteral("/thumb.png"), timeline };
        EXPECT_FALSE(test::await(service.shareWebPage(request)));
    }
    EXPECT_TRUE(stub.requests().empty());
    service.dispose();
}

TEST(WechatShareServiceTest, WithAnSdkTheThumbnailIsFetchedAndFitted)
{
    const QByteArray small = encode(gradient(40, 20));
    const QByteArray large = encode(noise(600, 400));
    // A picture within the limit would pass through unchanged and leave the fitting untested.
    ASSERT_GT(large.size(), WechatShareService::kThumbnailLimit);
    test::ServiceStub stub;
    stub.on("GET", "/small.png",
        [small](const test::StubRequest&) { return test::StubResponse::text(small.toStdString(), "image/png"); });
    stub.on("GET", "/large.png",
        [large](const test::StubRequest&) { return test::StubResponse::text(large.toStdString(), "image/png"); });
    auto sdk = std::make_shared<FakeWechatSdk>();
    WechatShareService service(sdk);
    EXPECT_TRUE(test::await(service.isAvailable()));

    WechatShareRequest request { QStringLiteral("https://example.invalid/s/1"), QStringLiteral("标题"),
        QStringLiteral("摘要"), stub.origin() + QStringLiteral("/small.png"), true };
    EXPECT_TRUE(test::await(service.shareWebPage(request)));
    request.thumbnailUrl = stub.origin() + QStringLiteral("/large.png");
    EXPECT_TRUE(test::await(service.shareWebPage(request)));
    // The stub has no handler for this path. The share still succeeds, only without a thumbnail.
    request.thumbnailUrl = stub.origin() + QStringLiteral("/missing.png");
    EXPECT_TRUE(test::await(service.shareWebPage(request)));

    ASSERT_EQ(sdk->sent.size(), 3u);
    EXPECT_EQ(sdk->sent[0].thumbnail, small);
    EXPECT_TRUE(sdk->sent[0].toTimeline);
    EXPECT_EQ(sdk->sent[0].title, QStringLiteral("标题"));
    ASSERT_TRUE(sdk->sent[1].thumbnail.has_value());
    EXPECT_LE(sdk->sent[1].thumbnail->size(), WechatShareService::kThumbnailLimit);
    EXPECT_EQ(sdk->sent[2].thumbnail, std::nullopt);

    sdk->accept = false;
    // The fake throws here, and the service turns the exception into a plain false.
    EXPECT_FALSE(test::await(service.shareWebPage(request)));
}

TEST(WechatShareServiceTest, FitThumbnail)
{
    // These bytes are no image, yet they come back untouched: at the limit or below, nothing is
    // decoded. One byte more of the same filler, at the end of this test, gives no thumbnail.
    const QByteArray atLimit(WechatShareService::kThumbnailLimit, 'x');
    EXPECT_EQ(WechatShareService::fitThumbnail(atLimit), atLimit);

    // A small picture with trailing bytes: one byte over the limit is re-encoded, first at width 300.
    QByteArray padded = encode(gradient(600, 300));
    ASSERT_LT(padded.size(), WechatShareService::kThumbnailLimit);
    // Zeros fill the data up to exactly one byte over the limit. A PNG reader stops at the end
    // chunk, so the picture still decodes.
    padded.append(QByteArray(WechatShareService::kThumbnailLimit + 1 - padded.size(), '\0'));
    const std::optional<QByteArray> fitted = WechatShareService::fitThumbnail(padded);
    ASSERT_TRUE(fitted.has_value());
    const QImage thumbnail = QImage::fromData(*fitted, "PNG");
    // Width 600 is halved to 300, and the height follows from 300 to 150.
    EXPECT_EQ(thumbnail.size(), QSize(300, 150));

    // Nothing fits: a very tall noisy picture, and bytes that are no image.
    EXPECT_EQ(WechatShareService::fitThumbnail(encode(noise(100, 5000))), std::nullopt);
    EXPECT_EQ(WechatShareService::fitThumbnail(QByteArray(WechatShareService::kThumbnailLimit + 1, 'x')), std::nullopt);
}

// Images and links are dropped whole, markup signs go, and a run of white space becomes one space.
// If nothing is left, the title stands in. A line break inside the brackets keeps a link from
// being recognised, so its text stays, with a space for the break.
TEST(WechatShareServiceTest, ShareSummary)
{
    // The cut counts UTF-16 units: 80 pass unchanged, while 81 become the first 80 and an
    // ellipsis. The emoji takes two units, so after 79 letters it would straddle the cut, and the
    // summary ends at 79.
    const QString a80(80, QLatin1Char('a'));
    const struct {
        QString markdown;
        QString summary;
    } table[] = {
        { QStringLiteral("# Title\nSome **bold** text"), QStringLiteral("Title Some bold text") },
        { QStringLiteral("![图](a.png)\n看 [site](page.md) 这里"), QStringLiteral("看 这里") },
        { QStringLiteral("# > * ` ~ -\n\n"), QStringLiteral("标题") },
        { QString(), QStringLiteral("标题") },
        { QStringLiteral("![a\nb](c)"), QStringLiteral("![a b](c)") },
        { QStringLiteral("[a\u2028b](c)"), QStringLiteral("[a b](c)") },
        { QStringLiteral("a\u00A0\u3000\tb"), QStringLiteral("a b") },
        { a80, a80 },
        { a80 + QLatin1Char('b'), a80 + QStringLiteral("…") },
        // The cut never splits a surrogate pair.
        { QString(79, QLatin1Char('a')) + QStringLiteral("😀b"), QString(79, QLatin1Char('a')) + QStringLiteral("…") },
    };
    for (const auto& row : table) {
        EXPECT_EQ(buildShareSummary(QStringLiteral("标题"), row.markdown), row.summary) << row.markdown.toStdString();
    }
}
