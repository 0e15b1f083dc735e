// The app_metadata table through its declared keys: each write keeps what the stores of older
// versions kept (the value under its key, the time it was written), and a key of one account is
// another account's nothing.
#include "core/persistence/app_metadata.h"
#include "core/storage/stores.h"
#include "persistence/database_fixture.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

TEST(AppMetadata, WritesReadsAndRemovesByDeclaredKeys)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    EXPECT_EQ(await(appmetadata::read(*db, Stores::anonymousId)), std::nullopt);

    // The first of two writers wins where a key is written only once.
    await(appmetadata::writeIfAbsent(*db, Stores::anonymousId, s("first")));
    await(appmetadata::writeIfAbsent(*db, Stores::anonymousId, s("second")));
    EXPECT_EQ(await(appmetadata::read(*db, Stores::anonymousId)), s("first"));

    // A write replaces the value, and stamps the time when given.
    const QDateTime written = QDateTime::fromSecsSinceEpoch(1'700'000'000);
    await(appmetadata::write(*db, Stores::anonymousId, s("a"), written));
    await(appmetadata::write(*db, Stores::anonymousId, s("b")));
    EXPECT_EQ(await(appmetadata::read(*db, Stores::anonymousId)), s("b"));
    EXPECT_EQ(fixture.raw.rows(s("SELECT key, value, updated_at FROM app_metadata WHERE key = 'local_anonymous_id'")),
        (std::vector<QStringList> { { s("local_anonymous_id"), s("b"), s("1700000000") } }));

    // One account's key is not another's, and a removal takes only its own.
    await(appmetadata::write(*db, Stores::readerRatio.of(11), s("0.7")));
    await(appmetadata::write(*db, Stores::readerRatio.of(22), s("0.55")));
    await(appmetadata::remove(*db, Stores::readerRatio.of(11)));
    EXPECT_EQ(await(appmetadata::read(*db, Stores::readerRatio.of(11))), std::nullopt);
    EXPECT_EQ(await(appmetadata::read(*db, Stores::readerRatio.of(22))), s("0.55"));
    EXPECT_EQ(fixture.raw.rows(s("SELECT key FROM app_metadata ORDER BY key")),
        (std::vector<QStringList> { { s("local_anonymous_id") }, { s("reader.ratio.22") } }));
}

TEST(AppMetadata, AWriteInATransactionGoesWithIt)
{
    DatabaseFixture fixture;
    auto db = fixture.open();
    EXPECT_THROW(await(db->transaction([](Executor& tx) -> QCoro::Task<> {
        co_await appmetadata::write(tx, Stores::captureDraft.of(7, s("nb")), s("draft"));
        throw std::runtime_error("rolled back");
    })),
        std::runtime_error);
    EXPECT_EQ(await(appmetadata::read(*db, Stores::captureDraft.of(7, s("nb")))), std::nullopt);
}

} // namespace
