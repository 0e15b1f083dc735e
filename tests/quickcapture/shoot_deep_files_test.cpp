// Quick-capture files nested far deeper than any the program writes (a damaged or hostile restore):
// read through the store, they count as damaged and never bring the program down.
#include "quickcapture/shoot_fixture.h"

#include "core/storage/durable_file.h"

#include <QDir>

using namespace kestrine;
using kestrine::test::await;
using kestrine::test::ShootStoreTest;

namespace {

// {"a":{"a":...{}...,"b":0},"b":0}, `depth` objects deep.
QByteArray deepObjects(int depth)
{
    QByteArray text;
    for (int i = 0; i < depth; ++i) {
        text += "{\"a\":";
    }
    text += "{}";
    for (int i = 0; i < depth; ++i) {
        text += ",\"b\":0}";
    }
    return text;
}

} // namespace

TEST_F(ShootStoreTest, ADeeplyNestedIndexIsKeptAsideAndRebuilt)
{
    const QString first = capture(ShootMode::dailyMerge, at(3, 5, 8, 0)).docId;
    const QByteArray poisoned = deepObjects(100'000);
    writeFileDurably(QDir(shootFolder).filePath("index.json"), poisoned);

    EXPECT_EQ(await(store->todayLogDocId(at(3, 5, 20, 0), QStringLiteral("-1"))), std::optional<QString>(first));
    const QStringList aside = QDir(shootFolder).entryList({ "index-damaged-*.json" }, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFileIfPresent(QDir(shootFolder).filePath(aside[0])), poisoned);
    EXPECT_EQ(indexBytes(), QByteArray("{\"2026-03-05\":\"" + first.toUtf8() + "\"}"));
}

TEST_F(ShootStoreTest, ADeeplyNestedMetaFileReadsAsDamaged)
{
    const QString d = capture(ShootMode::dailyMerge, at(3, 5, 8, 0)).docId;
    writeFileDurably(QDir(shootFolder).filePath(d + ".json"), deepObjects(100'000));
    EXPECT_EQ(await(store->readMeta(d)), std::nullopt);

    // The day's note still takes the next photo, with a record that reads again.
    EXPECT_EQ(capture(ShootMode::dailyMerge, at(3, 5, 9, 0)).docId, d);
    const std::optional<ShootNoteMeta> meta = await(store->readMeta(d));
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->docId, d);
}
