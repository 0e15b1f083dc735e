#include "core/storage/app_paths.h"

#include "support/test_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

void writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

class AppPathsTest : public ::testing::Test {
protected:
    test::TemporaryStorage storage;
    // The storage root of one run.
    std::shared_ptr<AppPaths> paths = storage.paths();
    QString docs(const QString& relative) const { return storage.documents() + QLatin1Char('/') + relative; }
    QString root(const QString& relative) const { return docs(QStringLiteral("kestrine/") + relative); }
};

} // namespace

TEST_F(AppPathsTest, FreshMachineCreatesTheRootAndMovesNothing)
{
    writeFile(docs(QStringLiteral("unrelated.txt")), "keep");
    const QString notes = test::await(paths->notes());
    EXPECT_EQ(notes, root(QStringLiteral("notes")));
    EXPECT_TRUE(QFileInfo(notes).isDir());
    EXPECT_EQ(readFile(docs(QStringLiteral("unrelated.txt"))), "keep");
    // Every sub-folder is created on first use.
    EXPECT_EQ(test::await(paths->db()), root(QStringLiteral("db")));
    EXPECT_EQ(test::await(paths->downloads()), root(QStringLiteral("downloads")));
    EXPECT_EQ(test::await(paths->epub()), root(QStringLiteral("epub")));
}

TEST_F(AppPathsTest, LegacyFolderMovesWholeWhenTheNewOneIsMissing)
{
    writeFile(docs(QStringLiteral("notes/a.md")), "A");
    writeFile(docs(QStringLiteral("local_epub/book/1.md")), "ch1");
    writeFile(docs(QStringLiteral("下载/file.pdf")), "pdf");
    writeFile(storage.support() + QStringLiteral("/vellumix-assets/-1/ink.json"), "ink");
    test::await(paths->root());
    EXPECT_EQ(readFile(root(QStringLiteral("notes/a.md"))), "A");
    EXPECT_EQ(readFile(root(QStringLiteral("epub/book/1.md"))), "ch1");
    EXPECT_EQ(readFile(root(QStringLiteral("downloads/file.pdf"))), "pdf");
    EXPECT_EQ(readFile(root(QStringLiteral("assets/-1/ink.json"))), "ink");
    EXPECT_FALSE(exists(docs(QStringLiteral("notes"))));
    EXPECT_FALSE(exists(docs(QStringLiteral("local_epub"))));
}

TEST_F(AppPathsTest, MergesIntoAnExistingFolderKeepingBothSides)
{
    writeFile(docs(QStringLiteral("notes/n1.md")), "legacy note");
    writeFile(docs(QStringLiteral("notes/attachments/n1/img.png")), "legacy image");
    writeFile(docs(QStringLiteral("notes/same.md")), "legacy same");
    writeFile(root(QStringLiteral("notes/own.md")), "own");
    writeFile(root(QStringLiteral("notes/attachments/other/x.png")), "own image");
    writeFile(root(QStringLiteral("notes/same.md")), "new same");

    test::await(paths->root());

    EXPECT_EQ(readFile(root(QStringLiteral("notes/n1.md"))), "legacy note");
    EXPECT_EQ(readFile(root(QStringLiteral("notes/attachments/n1/img.png"))), "legacy image");
    EXPECT_EQ(readFile(root(QStringLiteral("notes/own.md"))), "own");
    EXPECT_EQ(readFile(root(QStringLiteral("notes/attachments/other/x.png"))), "own image");
    // A name clash loses nothing: the new file stays, the legacy one moves aside under a new name.
    EXPECT_EQ(readFile(root(QStringLiteral("notes/same.md"))), "new same");
    EXPECT_EQ(readFile(root(QStringLiteral("notes/same-legacy.md"))), "legacy same");
    EXPECT_FALSE(exists(docs(QStringLiteral("notes"))));
}

TEST_F(AppPathsTest, BackupsMoveUnlessTheNameIsTaken)
{
    writeFile(docs(QStringLiteral("vellumix-backup-1.json")), "one");
    writeFile(docs(QStringLiteral("vellumix-backup-2.json")), "legacy two");
    writeFile(docs(QStringLiteral("Vellumix-backup-3.json")), "wrong case");
    writeFile(docs(QStringLiteral("vellumix-backup-4.json.bak")), "wrong suffix");
    writeFile(root(QStringLiteral("backups/vellumix-backup-2.json")), "new two");
    test::await(paths->root());
    EXPECT_EQ(readFile(root(QStringLiteral("backups/vellumix-backup-1.json"))), "one");
    EXPECT_EQ(readFile(root(QStringLiteral("backups/vellumix-backup-2.json"))), "new two");
    EXPECT_EQ(readFile(docs(QStringLiteral("vellumix-backup-2.json"))), "legacy two");
    EXPECT_TRUE(exists(docs(QStringLiteral("Vellumix-backup-3.json"))));
    EXPECT_TRUE(exists(docs(QStringLiteral("vellumix-backup-4.json.bak"))));
}

TEST_F(AppPathsTest, DatabaseMovesWithItsCompanions)
{
    writeFile(docs(QStringLiteral("vellumix.sqlite")), "db");
    writeFile(docs(QStringLiteral("vellumix.sqlite-wal")), "wal");
    writeFile(docs(QStringLiteral("vellumix.sqlite-shm")), "shm");
    test::await(paths->root());
    EXPECT_EQ(readFile(root(QStringLiteral("db/vellumix.sqlite"))), "db");
    EXPECT_EQ(readFile(root(QStringLiteral("db/vellumix.sqlite-wal"))), "wal");
    EXPECT_EQ(readFile(root(QStringLiteral("db/vellumix.sqlite-shm"))), "shm");
    EXPECT_FALSE(exists(docs(QStringLiteral("vellumix.sqlite-wal"))));
}

TEST_F(AppPathsTest, ASecondCallerWaitsForTheMoveToo)
{
    writeFile(docs(QStringLiteral("vellumix.sqlite")), "db");
    for (int i = 0; i < 200; ++i) {
        writeFile(docs(QStringLiteral("notes/n%1.md").arg(i)), "note");
    }
    QCoro::Task<QString> first = paths->root();
    QCoro::Task<QString> second = paths->db();
    const QString db = test::await(std::move(second));
    // Whoever asks while the older layout is moving gets its folder only once the move is done.
    EXPECT_EQ(readFile(db + QStringLiteral("/vellumix.sqlite")), "db");
    EXPECT_EQ(readFile(root(QStringLiteral("notes/n199.md"))), "note");
    test::await(std::move(first));
}

TEST_F(AppPathsTest, ALegacyDatabaseMeetingANewOneMovesAsideWholeAndDeletesNothing)
{
    writeFile(docs(QStringLiteral("vellumix.sqlite")), "old db");
    writeFile(docs(QStringLiteral("vellumix.sqlite-wal")), "old wal");
    writeFile(root(QStringLiteral("db/vellumix.sqlite")), "new db");
    test::await(paths->root());
    EXPECT_EQ(readFile(root(QStringLiteral("db/vellumix.sqlite"))), "new db");
    EXPECT_EQ(readFile(root(QStringLiteral("db/vellumix-legacy.sqlite"))), "old db");
    EXPECT_EQ(readFile(root(QStringLiteral("db/vellumix-legacy.sqlite-wal"))), "old wal");
    EXPECT_FALSE(exists(root(QStringLiteral("db/vellumix.sqlite-wal"))));
}

TEST_F(AppPathsTest, AFailureStopsTheRunAndTheRestWaitsForTheNextStart)
{
    writeFile(docs(QStringLiteral("notes/a.md")), "A");
    writeFile(docs(QStringLiteral("books/b.epub")), "B");
    writeFile(docs(QStringLiteral("covers/c.png")), "C");
    writeFile(docs(QStringLiteral("images/i.jpg")), "I");
    writeFile(docs(QStringLiteral("vellumix-backup-1.json")), "backup");
    writeFile(docs(QStringLiteral("vellumix.sqlite")), "db");
    // "books" under the root is a file, so moving the legacy books folder fails.
    writeFile(root(QStringLiteral("books")), "not a folder");

    test::await(paths->root());

    EXPECT_EQ(readFile(root(QStringLiteral("notes/a.md"))), "A");
    EXPECT_EQ(readFile(docs(QStringLiteral("books/b.epub"))), "B");
    EXPECT_EQ(readFile(docs(QStringLiteral("covers/c.png"))), "C");
    EXPECT_EQ(readFile(docs(QStringLiteral("images/i.jpg"))), "I");
    EXPECT_EQ(readFile(docs(QStringLiteral("vellumix-backup-1.json"))), "backup");
    EXPECT_EQ(readFile(docs(QStringLiteral("vellumix.sqlite"))), "db");

    // The next start (a new run) tries again once the obstacle is gone.
    QFile::remove(root(QStringLiteral("books")));
    paths = storage.paths();
    test::await(paths->root());
    EXPECT_EQ(readFile(root(QStringLiteral("books/b.epub"))), "B");
    EXPECT_EQ(readFile(root(QStringLiteral("covers/c.png"))), "C");
    EXPECT_EQ(readFile(root(QStringLiteral("db/vellumix.sqlite"))), "db");
}

TEST_F(AppPathsTest, MigrationRunsOncePerRun)
{
    test::await(paths->root());
    writeFile(docs(QStringLiteral("notes/late.md")), "late");
    test::await(paths->notes());
    EXPECT_TRUE(exists(docs(QStringLiteral("notes/late.md"))));
}

TEST(AppPathsNames, OutsideNamesCannotLeaveTheirFolder)
{
    struct Case {
        const char* name;
        bool safe;
    };
    for (const auto& c : std::vector<Case> { { "note-1", true }, { "a.md", true }, { "", false }, { ".", false },
             { "..", false }, { "../x", false }, { "a/b", false }, { "a\\b", false }, { "C:app.dll", false },
             { "nul.zip", false }, { "COM1", false }, { "a.", false }, { "a ", false }, { "a\tb", false },
             { "COM10.zip", true }, { "console.md", true } }) {
        EXPECT_EQ(AppPaths::isSafeName(QString::fromLatin1(c.name)), c.safe) << c.name;
    }
    EXPECT_EQ(AppPaths::safeJoin(QStringLiteral("/r"), QStringLiteral("a/b.png")), QStringLiteral("/r/a/b.png"));
    for (const char* bad : { "../x", "a/../../x", "/etc/passwd", "", "a\\..\\x" }) {
        EXPECT_EQ(AppPaths::safeJoin(QStringLiteral("/r"), QString::fromLatin1(bad)), QString()) << bad;
    }
}

// Stored files (note files of look-alike ids, article copies, recovery files) are found under these
// names: they stay what they are.
TEST(AppPathsNames, DigestNamesAreTheHexSha256OfTheUtf8)
{
    struct Case {
        QString name;
        int digits;
        QString digest;
    };
    for (const Case& c : std::vector<Case> {
             { QStringLiteral("a:b"), 8, QStringLiteral("6783a31e") },
             { QStringLiteral("a:b"), 64,
                 QStringLiteral("6783a31eabf68ccc0660f935c0826282bdd2241f3a80a9f2d10d59aea9ebb5d8") },
             { QStringLiteral("笔记"), 64,
                 QStringLiteral("b778e307964fb978f7deb01a76dcfb63f3c97b8ee695d9804e278dfc1dd4f016") },
         }) {
        EXPECT_EQ(AppPaths::digestName(c.name, c.digits), c.digest) << qPrintable(c.name);
    }
    EXPECT_EQ(AppPaths::digestName(QStringLiteral("a:b")), AppPaths::digestName(QStringLiteral("a:b"), 64));
}

TEST(AppPathsInsideFolderTest, FollowsLinksAndDots)
{
    QTemporaryDir dir;
    const QString covers = dir.filePath(QStringLiteral("covers"));
    writeFile(covers + QStringLiteral("/a.png"), "a");
    writeFile(covers + QStringLiteral("/sub/b.png"), "b");
    writeFile(dir.filePath(QStringLiteral("outside.png")), "o");
    writeFile(dir.filePath(QStringLiteral("covers-twin/c.png")), "c");
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("outside.png")), covers + QStringLiteral("/link.png")));
    ASSERT_TRUE(QFile::link(dir.path(), covers + QStringLiteral("/up")));
    struct Case {
        QString path;
        bool inside;
    };
    for (const Case& c : std::vector<Case> {
             { covers + QStringLiteral("/a.png"), true },
             { covers + QStringLiteral("/sub/b.png"), true },
             { covers + QStringLiteral("/sub/../a.png"), true },
             { covers + QStringLiteral("/../outside.png"), false },
             { covers + QStringLiteral("/link.png"), false },
             { covers + QStringLiteral("/up/outside.png"), false },
             { dir.filePath(QStringLiteral("covers-twin/c.png")), false },
             { covers, false },
             { covers + QStringLiteral("/"), false },
             { covers + QStringLiteral("/missing.png"), false },
             { QString(), false },
             { QStringLiteral("relative.png"), false },
         }) {
        EXPECT_EQ(AppPaths::isInsideFolder(c.path, covers), c.inside) << qPrintable(c.path);
    }
    EXPECT_FALSE(AppPaths::isInsideFolder(covers + QStringLiteral("/a.png"), dir.filePath(QStringLiteral("none"))));
    // A folder reached through a link is compared by where it really lies.
    ASSERT_TRUE(QFile::link(covers, dir.filePath(QStringLiteral("alias"))));
    EXPECT_TRUE(AppPaths::isInsideFolder(covers + QStringLiteral("/a.png"), dir.filePath(QStringLiteral("alias"))));
}
