// The tablet providers follow the session; the photo gateway fits and limits picked pictures.
#include "tablet/tablet_fixture.h"

#include "core/persistence/persistence_providers.h"
#include "core/providers/clock_provider.h"
#include "core/session/file_dialog_providers.h"
#include "features/study/study_providers.h"
#include "features/tablet/tablet_providers.h"
#include "support/fake_file_selector.h"
#include "support/utf8.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// Puts a provider container on top of the tablet fixture. Both use the same database, storage and
// clock, so what a test writes through `repo` can be read through the providers. The session
// starts as the local learner, and a test signs a member in by setting the session state.
class TabletProvidersTest : public TabletTest {
protected:
    TabletProvidersTest()
    {
        // The study remote is overridden with a null pointer, so these tests run without one. The
        // dialog is replaced by the fake selector, which answers with the path in `next`.
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride> {
            appDatabaseProvider.overrideWithValue(data.db), data.storage.override(),
            clockProvider.overrideWithValue(data.clock),
            studyRemoteProvider.overrideWith([](Ref&, const LearnerKey&) { return std::shared_ptr<StudyRemote>(); }),
            fileSelectorProvider.overrideWithValue(std::shared_ptr<platform::FileSelector>(selector)),
            fixedSession(SessionSnapshot::local()) });
        // The session loads asynchronously. Waiting here lets each test start from a settled one.
        EXPECT_TRUE(waitUntil([this] { return container->read(sessionControllerProvider).isData(); }));
    }
    // The container goes first, while the selector and the fixture's database, which its overrides
    // refer to, are still alive.
    ~TabletProvidersTest() override { container.reset(); }

    // A file of the temporary root holding `bytes`, chosen in the next dialog.
    void choose(const QByteArray& bytes)
    {
        const QString path = data.storage.path(s("picked.bin"));
        QFile file(path);
        // Each call reuses the same path, so truncating matters: a small picture written after a
        // 10 MB one would otherwise keep the old tail. A failed assertion only leaves this helper,
        // not the test, and `next` then keeps its earlier value.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        selector->next = path;
    }

    // Kept under its concrete type so that tests can set `next`; the container holds the same
    // object.
    std::shared_ptr<FakeFileSelector> selector = std::make_shared<FakeFileSelector>();
    std::unique_ptr<ProviderContainer> container;
};

TEST_F(TabletProvidersTest, EachLearnersKeyReadsTheirOwnRepositoryAndLists)
{
    data.addDocument(s("doc"), s("nb"), 7, s("fox"));
    await(repo->saveInk(s("doc"), s("fox"), 0, drawing(), QByteArray("p"), std::nullopt));
    // The key of a file that exists. When the local learner is refused it below, the reason is the
    // owner and not a missing file.
    const QString previewKey = inkRows().at(0).previewKey;

    // The local learner's key reads none of the member's.
    const LearnerKey locals = learnerKeyOf(*container);
    // The local learner has the owner id -1.
    EXPECT_EQ(container->read(tabletRepositoryProvider(locals))->ownerId(), -1);
    EXPECT_TRUE(await(container->future(inkNotesProvider({ locals, s("doc") }))).empty());
    EXPECT_FALSE(failureOf(container->future(assetBytesProvider({ locals, previewKey }))).isEmpty());

    // The member's key, once they hold the session, reads theirs.
    container->notifier(sessionControllerProvider).setState(AsyncValue<SessionSnapshot>::data(signedInSession()));
    const LearnerKey members = learnerKeyOf(*container);
    EXPECT_EQ(container->read(tabletRepositoryProvider(members))->ownerId(), 7);
    EXPECT_EQ(await(container->future(inkNotesProvider({ members, s("doc") }))).size(), 1u);
    EXPECT_EQ(await(container->future(assetBytesProvider({ members, previewKey }))), QByteArray("p"));
    // Repositories go by the key they are asked with, so signing in does not turn the local
    // learner's into the member's.
    EXPECT_EQ(container->read(tabletRepositoryProvider(locals))->ownerId(), -1);

    std::optional<AsyncValue<std::vector<SourcePage>>> pages;
    auto keepPages = container->listen(
        sourcePagesProvider({ members, s("doc") }), [&](const auto&, const auto& next) { pages = next; }, true);
    // Loading comes before data, so the test waits for a data value that is an empty list. The
    // document was added without pages.
    ASSERT_TRUE(waitUntil([&] { return pages && pages->isData() && pages->value().empty(); }));
    EXPECT_FALSE(container->read(ocrGatewayProvider)->isConfigured());
}

TEST_F(TabletProvidersTest, PickedPicturesAreFittedAndLimited)
{
    auto gateway = container->read(photoGatewayProvider);
    // No path stands for a dialog closed without a choice, which gives no picture and is not a
    // failure.
    selector->next.reset();
    EXPECT_FALSE(await(gateway->pick(ImageSource::gallery)));
    EXPECT_TRUE(await(gateway->recover()).empty());

    // Bytes that are no picture are handed on as they are, up to 10 MB exactly.
    choose(QByteArray(10 * 1024 * 1024, 'x'));
    EXPECT_EQ(await(gateway->pick(ImageSource::gallery))->size(), 10 * 1024 * 1024);
    choose(QByteArray(10 * 1024 * 1024 + 1, 'x'));
    EXPECT_EQ(failureOf(gateway->pick(ImageSource::gallery)), s("请选择 10 MB 以内图片"));

    // A wide picture becomes a JPEG 3000 pixels wide.
    QImage wide(3200, 100, QImage::Format_ARGB32);
    // Fully transparent black. JPEG has no alpha channel, so just dropping it would give a black
    // picture; the last check needs the picture laid on white first.
    wide.fill(Qt::transparent);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(wide.save(&buffer, "PNG"));
    choose(png);
    const QByteArray fitted = *await(gateway->pick(ImageSource::gallery));
    QBuffer reading;
    reading.setData(fitted);
    QImageReader reader(&reading);
    // The format is detected from the bytes, so this proves that the PNG was encoded anew.
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size().width(), 3000);
    // The height keeps the proportions: 100 * 3000 / 3200 is 93.75, and the tolerance of 1 allows
    // for either rounding.
    EXPECT_NEAR(reader.size().height(), 94, 1);
    // See-through parts come out white.
    EXPECT_GT(qGray(reader.read().pixel(10, 10)), 240);
}

} // namespace
} // namespace kestrine::test
