// A compressed answer is unpacked into its download's bound as it comes in: one that would inflate
// far past it ends at the bound, and memory never holds more than the bound and a fixed buffer,
// whatever the packing, wherever the body goes and whoever asked for it. One within its bound
// arrives as it was.
#include "network_fixture.h"

#include "core/errors/error_text.h"
#include "core/network/http_client.h"
#include "features/books/data/web_page_fetcher.h"
#include "shared/images/image_decoding.h"
#include "shared/images/network_image_loader.h"
#include "support/gzip.h"
#include "support/resident_memory.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace kestrine::test {
namespace {

// What memory may hold beyond a download's bound: Qt's read-ahead of 1 MiB, the piece being
// unpacked, the body's own growth as it is appended to, the stub's copy of what it sends, and the
// heap's slack. Generous: an answer that is inflated whole takes many times this.
constexpr qint64 kFixedBuffer = qint64(32) << 20;
// A web page's bound; the bombs inflate to fifty times it.
constexpr qint64 kPageBound = 5 * 1024 * 1024;
constexpr qint64 kBombBytes = qint64(256) << 20;

const char* encodingOf(Packing packing)
{
    return packing == Packing::gzip ? "gzip" : "deflate";
}

// A body the stub sends as it is, with the encoding it claims; of a type the stub never compresses
// itself.
StubResponse packedAnswer(const QByteArray& body, Packing packing, const std::string& type = "application/octet-stream")
{
    StubResponse answer = StubResponse::text(body.toStdString(), type);
    answer.headers.push_back({ "Content-Encoding", encodingOf(packing) });
    return answer;
}

QString failureText(const std::exception_ptr& error)
{
    return error ? errorText(error) : QStringLiteral("<no failure>");
}

TEST(HttpInflateBound, ABombEndsAtItsBoundWithoutHoldingWhatItInflatesTo)
{
    struct Case {
        const char* name;
        Packing packing;
        bool toFile;
    };
    const std::vector<Case> cases {
        { "gzip, in memory", Packing::gzip, false },
        { "gzip, to a file", Packing::gzip, true },
        { "deflate, in memory", Packing::zlib, false },
        { "bare deflate, to a file", Packing::bareDeflate, true },
    };
    ServiceStub stub;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bomb = packedZeros(kBombBytes, c.packing);
        ASSERT_LT(bomb.size(), kPageBound / 4) << "small on the wire";
        stub.on("GET", "/bomb", [&bomb, &c](const StubRequest&) { return packedAnswer(bomb, c.packing); });
        auto client = createPlainHttpClient(stub.origin(), TransferLimits(), kPageBound);
        QTemporaryDir folder;
        HttpRequest request;
        request.path = QStringLiteral("/bomb");
        if (c.toFile) {
            request.saveToFile = folder.filePath(QStringLiteral("bomb.bin"));
        }

        const PeakResidentGrowth growth;
        ASSERT_TRUE(growth.usable());
        const HttpException error = expectHttpError(client->send(request));
        if (PeakResidentGrowth::kTellsWhatIsHeld) {
            EXPECT_LT(growth.bytes(), kPageBound + kFixedBuffer);
        }
        EXPECT_TRUE(error.isBodyTooLarge()) << error.message().toStdString();
        EXPECT_EQ(errorText(std::make_exception_ptr(error)), QStringLiteral("服务器返回的数据过大，无法处理"));
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
    }
}

TEST(HttpInflateBound, AWebPageBombIsRefusedWithThePagesOwnSentence)
{
    ServiceStub stub;
    const QByteArray bomb = packedZeros(kBombBytes);
    stub.on("GET", "/page", [&bomb](const StubRequest&) { return packedAnswer(bomb, Packing::gzip); });

    const PeakResidentGrowth growth;
    ASSERT_TRUE(growth.usable());
    std::exception_ptr error;
    try {
        await(fetchWebPage(stub.origin() + QStringLiteral("/page")));
    } catch (...) {
        error = std::current_exception();
    }
    if (PeakResidentGrowth::kTellsWhatIsHeld) {
        EXPECT_LT(growth.bytes(), kPageBound + kFixedBuffer);
    }
    EXPECT_EQ(failureText(error), QStringLiteral("Exception: 网页内容超过 5 MB，无法导入"));
}

// Pictures load side by side (a community note may name many): each is held to its own bound.
TEST(HttpInflateBound, PicturesAtOnceEachStayWithinTheirBound)
{
    constexpr int kPictures = 4;
    ServiceStub stub;
    const QByteArray bomb = packedZeros(kBombBytes);
    stub.on("GET", "/uploads/bomb.png",
        [&bomb](const StubRequest&) { return packedAnswer(bomb, Packing::gzip, "image/png"); });
    auto loader = std::make_shared<NetworkImageLoader>(
        createPlainHttpClient(QString(), TransferLimits(), kImageMaxBytes), kImageMaxPixels);

    const PeakResidentGrowth growth;
    ASSERT_TRUE(growth.usable());
    std::vector<QCoro::Task<QImage>> loads;
    for (int i = 0; i < kPictures; ++i) {
        loads.push_back(loader->load(stub.origin() + QStringLiteral("/uploads/bomb.png?n=%1").arg(i)));
    }
    for (QCoro::Task<QImage>& load : loads) {
        EXPECT_TRUE(await(std::move(load)).isNull());
    }
    EXPECT_EQ(stub.requestsTo("/uploads/bomb.png").size(), size_t(kPictures));
    if (PeakResidentGrowth::kTellsWhatIsHeld) {
        EXPECT_LT(growth.bytes(), kPictures * kImageMaxBytes + kFixedBuffer);
    }
}

// Answers within their bound, packed every way a server packs them and split as the line splits
// them, arrive byte for byte as they were.
TEST(HttpInflateBound, APackedAnswerWithinItsBoundArrivesAsItWas)
{
    constexpr qint64 kBound = 4 * 1024 * 1024;
    // Text that packs about as well as a web page does, and is longer than a piece of the inflater
    // and Qt's read-ahead.
    QByteArray text;
    QRandomGenerator random(93);
    while (text.size() < 3 * 1024 * 1024) {
        text += "<p>word " + QByteArray::number(random.bounded(100000)) + "</p>\n";
    }
    const QByteArray full = text + QByteArray(kBound - text.size(), 'x');
    struct Case {
        const char* name;
        QByteArray body;
        Packing packing;
        QByteArray expected;
    };
    const std::vector<Case> cases {
        { "gzip", packed(text, Packing::gzip), Packing::gzip, text },
        { "deflate as zlib", packed(text, Packing::zlib), Packing::zlib, text },
        { "deflate bare", packed(text, Packing::bareDeflate), Packing::bareDeflate, text },
        // gzip writes one member per file it is given; a body may hold several.
        { "gzip in two members", packed(text.left(1000), Packing::gzip) + packed(text.mid(1000), Packing::gzip),
            Packing::gzip, text },
        { "gzip, exactly the bound", packed(full, Packing::gzip), Packing::gzip, full },
    };
    ServiceStub stub;
    auto client = createPlainHttpClient(stub.origin(), TransferLimits(), kBound);
    for (const Case& c : cases) {
        for (const bool toFile : { false, true }) {
            SCOPED_TRACE(std::string(c.name) + (toFile ? ", to a file" : ", in memory"));
            const QByteArray body = c.body;
            const Packing packing = c.packing;
            stub.on("GET", "/page", [body, packing](const StubRequest&) { return packedAnswer(body, packing); });
            QTemporaryDir folder;
            HttpRequest request;
            request.path = QStringLiteral("/page");
            if (toFile) {
                request.saveToFile = folder.filePath(QStringLiteral("page.html"));
            }
            const HttpResponse response = await(client->send(request));
            QByteArray arrived = response.body;
            if (toFile) {
                QFile file(request.saveToFile);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                arrived = file.readAll();
            }
            EXPECT_EQ(arrived.size(), c.expected.size());
            EXPECT_TRUE(arrived == c.expected);
        }
    }
    // Asked for the encodings the client unpacks itself, and no others.
    for (const StubRequest& request : stub.requestsTo("/page")) {
        EXPECT_EQ(request.header("accept-encoding"), "gzip, deflate");
    }
}

} // namespace
} // namespace kestrine::test
