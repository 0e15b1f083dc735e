/*
 * Checks that replacing a file's contents creates or overwrites it whole, throws
 * std::runtime_error when it cannot, and leaves no extra file in the folder either way.
 */
#include "core/storage/file_replace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kestrine;

TEST(FileReplace, WritesReplacesAndLeavesNoTrace)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chapter_001.md"));
    // The first call finds no file and creates it; the second, shorter text would show any
    // leftover of the first.
    replaceFileContents(path, "first version");
    replaceFileContents(path, "second");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("second"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("chapter_001.md") });

    // The parent folder does not exist and is not created for the caller.
    EXPECT_THROW(replaceFileContents(dir.filePath(QStringLiteral("missing/x.md")), "x"), std::runtime_error);
    // A folder in the way: the write fails and its temporary file is gone.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken")));
    EXPECT_THROW(replaceFileContents(dir.filePath(QStringLiteral("taken")), "x"), std::runtime_error);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("chapter_001.md") });
}
