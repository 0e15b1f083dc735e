/*
 * Runs the chapter file service on a temporary storage folder: file names, saving, reading, image
 * paths and the input it refuses. Saving and image paths take the epub folder already resolved,
 * while reading takes the AppPaths and is awaited. The tests look at the disk through epubPath(),
 * which spells out the folder layout itself, so a change of layout shows up here.
 */
#include "core/errors/app_failure.h"
#include "core/storage/app_paths.h"
#include "features/books/data/local_chapter_file_service.h"

#include "support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

class ChapterFilesTest : public ::testing::Test {
protected:
    // Has to stand before paths, whose initialiser uses it: members are initialised in the order
    // they are declared.
    test::TemporaryStorage storage;
    // The storage root of the test's run.
    std::shared_ptr<AppPaths> paths = storage.paths();
    QString epubPath(const QString& relative) const
    {
        return storage.documents() + QStringLiteral("/kestrine/epub/") + relative;
    }
    // The epub folder, as the import resolves it before it writes.
    QString epub() const { return test::await(paths->epub()); }
};

} // namespace

// Three digits are the least, not the limit: 1234 keeps all four.
TEST_F(ChapterFilesTest, FileNamesArePaddedToThreeDigits)
{
    EXPECT_EQ(LocalChapterFileService::buildChapterFileName(1), QStringLiteral("chapter_001.md"));
    EXPECT_EQ(LocalChapterFileService::buildChapterFileName(7), QStringLiteral("chapter_007.md"));
    EXPECT_EQ(LocalChapterFileService::buildChapterFileName(42), QStringLiteral("chapter_042.md"));
    EXPECT_EQ(LocalChapterFileService::buildChapterFileName(1234), QStringLiteral("chapter_1234.md"));
}

TEST_F(ChapterFilesTest, SavesReplacesAndReadsChapters)
{
    LocalChapterFileService::saveChapterFileIn(epub(), 5, 3, QStringLiteral("first"));
    LocalChapterFileService::saveChapterFileIn(epub(), 5, 3, QStringLiteral("# 第二\n"));
    EXPECT_EQ(test::await(LocalChapterFileService::readChapterFile(paths, 5, QStringLiteral("chapter_003.md"))),
        QStringLiteral("# 第二\n"));
    // Exactly one file may remain, so the second save replaced the first and left nothing else
    // beside it.
    EXPECT_EQ(
        QDir(epubPath(QStringLiteral("5"))).entryList(QDir::Files), QStringList { QStringLiteral("chapter_003.md") });

    EXPECT_EQ(LocalChapterFileService::chapterImagePathIn(epub(), 5, QStringLiteral("1_1.png")),
        epubPath(QStringLiteral("5/images/1_1.png")));
    EXPECT_EQ(LocalChapterFileService::chapterImagesDirIn(epub(), 5), epubPath(QStringLiteral("5/images")));
    // No picture was saved, so asking for the image paths is what made this folder.
    EXPECT_TRUE(QFileInfo(epubPath(QStringLiteral("5/images"))).isDir());
}

TEST_F(ChapterFilesTest, MissingFileReadsEmptyAndRecreatesTheFolder)
{
    LocalChapterFileService::saveChapterFileIn(epub(), 9, 1, QStringLiteral("x"));
    // The folder goes first, so finding it again below shows that the read made it.
    ASSERT_TRUE(QDir(epubPath(QStringLiteral("9"))).removeRecursively());
    EXPECT_EQ(
        test::await(LocalChapterFileService::readChapterFile(paths, 9, QStringLiteral("chapter_001.md"))), QString());
    EXPECT_TRUE(QFileInfo(epubPath(QStringLiteral("9"))).isDir());
}

TEST_F(ChapterFilesTest, BadTextAndOutsideNamesFail)
{
    LocalChapterFileService::saveChapterFileIn(epub(), 2, 1, QStringLiteral("x"));
    QFile bad(epubPath(QStringLiteral("2/chapter_001.md")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // 0xC3 opens a two-byte UTF-8 character, but 0x28 is no continuation byte, so the text cannot
    // be decoded.
    bad.write("ok \xC3\x28 not");
    bad.close();
    EXPECT_THROW(
        test::await(LocalChapterFileService::readChapterFile(paths, 2, QStringLiteral("chapter_001.md"))), FormatError);
    EXPECT_THROW(test::await(LocalChapterFileService::readChapterFile(paths, 2, QStringLiteral("../1/chapter_001.md"))),
        ArgumentError);
    EXPECT_THROW(
        LocalChapterFileService::chapterImagePathIn(epub(), 2, QStringLiteral("../../evil.png")), ArgumentError);
    // From "2/images" two steps up lead to the epub folder, so a stray file would be here.
    EXPECT_FALSE(QFileInfo::exists(epubPath(QStringLiteral("evil.png"))));
}
