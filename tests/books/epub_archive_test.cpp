// Entries of a book's archive read whole in one call where the deflate library can, a chunk at a
// time where it cannot: the same bytes either way, and an entry whose bytes do not match what the
// directory declares is refused as it always was.
#include "features/books/data/epub_archive.h"
#include "platform/deflate_library.h"

#include "support/zip_builder.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <stdexcept>

using namespace kestrine;

namespace {

QByteArray archiveNoise(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (char& c : bytes) {
        c = char(random.bounded(256));
    }
    return bytes;
}

} // namespace

TEST(EpubArchiveEntries, TheDeflateLibraryIsThere)
{
    // Without it every entry is read a chunk at a time: right, but the import takes longer.
    EXPECT_NE(platform::deflateLibrary(), nullptr);
}

TEST(EpubArchiveEntries, AreReadAsTheyWereWritten)
{
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        { "empty", QByteArray() },
        { "one byte", QByteArray("x") },
        { "a page", QByteArray("<html><body><p>words and words</p></body></html>").repeated(2000) },
        // The archive stores an entry of a byte or none; noise is deflate's stored blocks.
        { "noise", archiveNoise(200 * 1024) },
        // Past the size read whole: read a chunk at a time.
        { "past the whole size", QByteArray(17 << 20, 'a') },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<EpubArchive> archive
            = EpubArchive::open(test::buildZip({ { QStringLiteral("e"), c.bytes } }), EpubLimits {});
        ASSERT_TRUE(archive);
        EXPECT_EQ(archive->read(QStringLiteral("e")), c.bytes);
        EXPECT_EQ(archive->readAtMost(QStringLiteral("e"), c.bytes.size()), c.bytes);
        if (!c.bytes.isEmpty()) {
            EXPECT_EQ(archive->readAtMost(QStringLiteral("e"), c.bytes.size() - 1), std::nullopt);
        }
    }
}

TEST(EpubArchiveEntries, BytesThatDoNotMatchTheDirectoryAreRefused)
{
    const QByteArray page = QByteArray("<p>words</p>").repeated(500);
    const struct {
        const char* name;
        QByteArray entry;
        void (*damage)(QByteArray& zip, const QByteArray& name);
    } cases[] = {
        { "a deflated page's CRC", page,
            [](QByteArray& zip, const QByteArray& name) { EXPECT_EQ(test::declareEntryCrc(zip, name, 1), 2); } },
        { "a stored byte's CRC", QByteArray("x"),
            [](QByteArray& zip, const QByteArray& name) { EXPECT_EQ(test::declareEntryCrc(zip, name, 1), 2); } },
        { "its deflated bytes", page,
            [](QByteArray& zip, const QByteArray& name) { EXPECT_TRUE(test::damageEntryData(zip, name)); } },
        // The bytes end before the size the directory declares, their CRC matching what is there: a
        // page cut short, not a whole one.
        { "a deflated page's bytes ending before its size", page,
            [](QByteArray& zip, const QByteArray& name) {
                EXPECT_EQ(test::declareEntrySize(zip, name, quint32(12 * 500 + 1)), 2);
            } },
        { "a stored byte ending before its size", QByteArray("x"),
            [](QByteArray& zip, const QByteArray& name) { EXPECT_EQ(test::declareEntrySize(zip, name, 2), 2); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray zip = test::buildZip({ { QStringLiteral("e"), c.entry }, { QStringLiteral("f"), page } });
        c.damage(zip, "e");
        const std::unique_ptr<EpubArchive> archive = EpubArchive::open(zip, EpubLimits {});
        ASSERT_TRUE(archive);
        EXPECT_THROW(archive->read(QStringLiteral("e")), std::runtime_error);
        // The entries beside it are read all the same.
        EXPECT_EQ(archive->read(QStringLiteral("f")), page);
    }
}

// A size declared smaller than the entry's bytes never gives the entry cut short: it is read a
// chunk at a time, whole, its bytes counted against the caps as they come.
TEST(EpubArchiveEntries, ASizeDeclaredTooSmallNeverCutsTheEntryShort)
{
    const QByteArray page = QByteArray("<p>words</p>").repeated(500);
    QByteArray zip = test::buildZip({ { QStringLiteral("e"), page } });
    ASSERT_EQ(test::declareEntrySize(zip, "e", 1000), 2);
    const std::unique_ptr<EpubArchive> archive = EpubArchive::open(zip, EpubLimits {});
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->read(QStringLiteral("e")), page);
}
