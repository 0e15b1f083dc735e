/*
 * Runs the note store on real files in temporary storage and checks names, reads, writes, listing
 * and titles. The table for AppPaths::toSafeName comes first, as later cases expect ids to end up
 * as file names of that form. Most fixture cases go through the store and then look at the disk,
 * while those that need exact bytes or file times set them directly. The last case lowers a limit
 * of the whole process and has to restore it before it checks the result.
 */
#include "features/notes/data/local_note_file_store.h"

#include "core/errors/file_system_error.h"
#include "core/storage/app_paths.h"
#include "support/test_environment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace kestrine;

namespace {

class LocalNoteFileStoreTest : public ::testing::Test {
protected:
    // Must stay above store, whose initialiser calls storage.paths(): members are built in the
    // order of declaration and destroyed in reverse.
    test::TemporaryStorage storage;
    LocalNoteFileStore store = test::await(LocalNoteFileStore::create(storage.paths()));

    // An empty argument gives the folder without a trailing slash, the form
    // QFileInfo::absolutePath returns, so the two can be compared as strings.
    QString notes(const QString& relative = {}) const
    {
        return relative.isEmpty() ? store.notesFolder() : store.notesFolder() + QLatin1Char('/') + relative;
    }

    // Goes round the store, so that invalid UTF-8 or a byte-order mark gets to the disk unchanged.
    // The bytes are flushed when file is destroyed at the end. A failed ASSERT leaves just this
    // helper, not the test that called it.
    void writeRaw(const QString& relative, const QByteArray& bytes) const
    {
        // Opening a file for writing does not create its folder.
        QDir().mkpath(QFileInfo(notes(relative)).absolutePath());
        QFile file(notes(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    void setModified(const QString& relative, qint64 secondsAgo) const
    {
        // ReadWrite keeps the content; WriteOnly would truncate the file before its time is set.
        QFile file(notes(relative));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(QDateTime::currentDateTime().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
    }

    // Every file under the documents folder, relative to it.
    QStringList allFiles() const
    {
        QStringList files;
        // Hidden files are included so that a stray dot file shows up too.
        QDirIterator it(storage.documents(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            files << QDir(storage.documents()).relativeFilePath(it.next());
        }
        // QDirIterator promises no order, so the list is sorted to be stable.
        files.sort();
        return files;
    }
};

} // namespace

TEST(NoteSafeNameTest, FormOfNamesFromOutside)
{
    // A run of replaced characters gives one underscore, so "a  \t b" and "a*?\"<>|b" both become
    // "a_b". Dots are kept, as in "..." or ".._.._etc_passwd", but an empty name, "." and ".."
    // become "_" because they would otherwise mean a folder.
    const std::vector<std::pair<QString, QString>> table {
        { QStringLiteral("a b/c"), QStringLiteral("a_b_c") },
        { QStringLiteral("a  \t b"), QStringLiteral("a_b") },
        { QStringLiteral("   "), QStringLiteral("_") },
        { QString(), QStringLiteral("_") },
        { QStringLiteral("."), QStringLiteral("_") },
        { QStringLiteral(".."), QStringLiteral("_") },
        { QStringLiteral("..."), QStringLiteral("...") },
        { QStringLiteral("../../etc/passwd"), QStringLiteral(".._.._etc_passwd") },
        { QStringLiteral("/abs/path"), QStringLiteral("_abs_path") },
        { QStringLiteral("..\\..\\win"), QStringLiteral(".._.._win") },
        { QStringLiteral("C:\\Users"), QStringLiteral("C_Users") },
        { QStringLiteral("a*?\"<>|b"), QStringLiteral("a_b") },
        { QStringLiteral("a_b"), QStringLiteral("a_b") },
        { QStringLiteral("Memo.MD"), QStringLiteral("Memo.MD") },
        // ECMAScript whitespace, beyond ASCII.
        { QStringLiteral("a\u00A0b"), QStringLiteral("a_b") },
        { QStringLiteral("a\u3000b"), QStringLiteral("a_b") },
        { QStringLiteral("a\u2028\u2029b"), QStringLiteral("a_b") },
        { QStringLiteral("a\uFEFFb"), QStringLiteral("a_b") },
        { QStringLiteral("a\r\n\vb"), QStringLiteral("a_b") },
        { QStringLiteral("学习 笔记"), QStringLiteral("学习_笔记") },
        // Control characters would cut a path at a NUL or be refused on Windows.
        { QString(QStringLiteral("a")) + QChar(0) + QStringLiteral("b"), QStringLiteral("a_b") },
        { QStringLiteral("a\u0001\u007Fb"), QStringLiteral("a_b") },
    };
    for (const auto& [name, safe] : table) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(AppPaths::toSafeName(name), safe);
        // The form is stable under a second pass, so an id read back from a file name still leads
        // to that file.
        EXPECT_EQ(AppPaths::toSafeName(safe), safe);
    }
}

TEST_F(LocalNoteFileStoreTest, NotesLiveUnderTheRootsNotesFolder)
{
    EXPECT_EQ(store.notesFolder(), storage.documents() + QStringLiteral("/kestrine/notes"));
    test::await(store.save(QStringLiteral("a b/c"), QStringLiteral("正文")));
    EXPECT_TRUE(QFileInfo::exists(notes(QStringLiteral("a_b_c.md"))));
    // Ids with the same safe form designate the same file.
    EXPECT_EQ(test::await(store.read(QStringLiteral("a_b_c"))), QStringLiteral("正文"));
    // Slash and backslash are replaced alike, so this id also ends at a_b_c.md.
    EXPECT_TRUE(test::await(store.exists(QStringLiteral("a b\\c"))));
}

TEST_F(LocalNoteFileStoreTest, NoNameLeavesItsFolder)
{
    // Each value serves as note id and as attachment name, since both become part of a path.
    const QStringList hostile { QStringLiteral(".."), QStringLiteral("../../outside"), QStringLiteral("/tmp/abs"),
        QStringLiteral("..\\..\\outside"), QStringLiteral("C:\\x"), QString(), QStringLiteral(".") };
    for (const QString& id : hostile) {
        test::await(store.save(id, QStringLiteral("t")));
        test::await(store.saveAttachment(id, id, QByteArray("b")));
        // absolutePath is the folder part, so these three checks demand a direct child of the
        // expected folder, neither above it nor deeper.
        EXPECT_EQ(QFileInfo(store.notePath(id)).absolutePath(), notes());
        EXPECT_EQ(QFileInfo(store.attachmentDirPath(id)).absolutePath(), notes(QStringLiteral("attachments")));
        EXPECT_EQ(QFileInfo(store.attachmentPath(id, id)).absolutePath(), store.attachmentDirPath(id));
    }
    // Looks through the whole documents folder, so a file written beside the notes folder would be
    // noticed.
    for (const QString& file : allFiles()) {
        EXPECT_TRUE(file.startsWith(QStringLiteral("kestrine/notes/"))) << file.toStdString();
    }
    // The empty id, "." and ".." all mean "_": deleting their attachments keeps every other folder.
    test::await(store.saveAttachment(QStringLiteral("other"), QStringLiteral("keep.txt"), QByteArray("k")));
    for (const QString& id : { QString(), QStringLiteral("."), QStringLiteral("..") }) {
        test::await(store.deleteAttachmentDir(id));
        EXPECT_TRUE(QFileInfo(notes(QStringLiteral("attachments"))).isDir());
        EXPECT_TRUE(QFileInfo::exists(notes(QStringLiteral("attachments/other/keep.txt"))));
    }
    // Shows that the deletions did act: the first loop had created this folder for the same three
    // ids.
    EXPECT_FALSE(QFileInfo::exists(notes(QStringLiteral("attachments/_"))));
}

TEST_F(LocalNoteFileStoreTest, MissingNoteIsQuietlyAbsent)
{
    const QString id = QStringLiteral("never");
    EXPECT_EQ(test::await(store.read(id)), std::nullopt);
    EXPECT_FALSE(test::await(store.exists(id)));
    EXPECT_FALSE(store.isEncryptedSync(id));
    EXPECT_NO_THROW(test::await(store.remove(id)));
    EXPECT_NO_THROW(test::await(store.deleteAttachmentDir(id)));
    EXPECT_TRUE(test::await(store.listAttachmentFileNames(id)).isEmpty());
    // Unlike a missing note, which reads as nullopt, a missing attachment is an error.
    EXPECT_THROW(test::await(store.readAttachment(id, QStringLiteral("a.png"))), FileSystemError);
}

TEST_F(LocalNoteFileStoreTest, SaveReplacesAndRemoveKeepsAttachments)
{
    const QString id = QStringLiteral("n1");
    // Longer than the text that replaces it, so a save that wrote over the start without
    // shortening the file would leave a visible tail.
    test::await(store.save(id, QStringLiteral("first version, rather long")));
    test::await(store.save(id, QStringLiteral("second")));
    EXPECT_EQ(test::await(store.read(id)), QStringLiteral("second"));
    QFile file(store.notePath(id));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("second")); // UTF-8, no byte-order mark
    file.close();

    test::await(store.saveAttachment(id, QStringLiteral("my photo.png"), QByteArray("PNG")));
    // Removes the note file alone; the attachments stay until deleteAttachmentDir is called.
    test::await(store.remove(id));
    EXPECT_FALSE(test::await(store.exists(id)));
    // The listing gives the stored name, with the space replaced, while a read accepts the
    // original name as well.
    EXPECT_EQ(test::await(store.listAttachmentFileNames(id)), QStringList { QStringLiteral("my_photo.png") });
    EXPECT_EQ(test::await(store.readAttachment(id, QStringLiteral("my photo.png"))), QByteArray("PNG"));
    EXPECT_EQ(test::await(store.readAttachment(id, QStringLiteral("my_photo.png"))), QByteArray("PNG"));

    test::await(store.deleteAttachmentDir(id));
    EXPECT_FALSE(QFileInfo::exists(store.attachmentDirPath(id)));
}

TEST_F(LocalNoteFileStoreTest, ReadsAreStrictUtf8)
{
    writeRaw(QStringLiteral("latin.md"), QByteArray("caf\xe9"));
    try {
        test::await(store.read(QStringLiteral("latin")));
        FAIL() << "read a file that is not UTF-8";
    } catch (const FileSystemError& error) {
        // The error names the file, and its text leaves the path out.
        EXPECT_EQ(error.path(), notes(QStringLiteral("latin.md")));
        EXPECT_EQ(error.toString(), QStringLiteral("文件不是有效的 UTF-8 文本"));
    }
    // A byte-order mark is part of the text, not swallowed.
    writeRaw(QStringLiteral("bom.md"), QByteArray("\xef\xbb\xbfhi"));
    EXPECT_EQ(test::await(store.read(QStringLiteral("bom"))), QStringLiteral("\uFEFFhi"));
}

TEST_F(LocalNoteFileStoreTest, EncryptedCheckReadsTwentyBytes)
{
    // The marker takes 15 bytes and the line feed one, which leaves four of the twenty. In the row
    // with two Chinese characters the first fills bytes 17 to 19 and the second is cut after one
    // byte, so decoding fails and the answer is false. With one character the file ends at byte 19
    // and decodes. A space or byte-order mark before the marker also gives false.
    const std::vector<std::pair<QByteArray, bool>> table {
        { "---encrypted---\nsalt:AAAA\n---encrypted---\nBBBB", true },
        { "---encrypted---", true },
        { "", false },
        { "---encrypted--", false },
        { " ---encrypted---", false },
        { "\xef\xbb\xbf---encrypted---", false },
        // A character cut at the 20th byte does not decode.
        { "---encrypted---\n\xe4\xb8\xad\xe6\x96\x87", false },
        { "---encrypted---\n\xe4\xb8\xad", true },
    };
    int n = 0;
    for (const auto& [bytes, encrypted] : table) {
        SCOPED_TRACE(bytes.toStdString());
        // A file of its own for each row, e0, e1 and so on, so no row reads what another wrote.
        const QString id = QStringLiteral("e%1").arg(n++);
        writeRaw(id + QStringLiteral(".md"), bytes);
        EXPECT_EQ(store.isEncryptedSync(id), encrypted);
    }
}

TEST_F(LocalNoteFileStoreTest, ListAllNewestFirstWithTitles)
{
    // 36 characters with hyphens: with no heading in the file, such an id is replaced by the
    // untitled text.
    const QString uuid = QStringLiteral("3f2504e0-4f89-41d3-9a0c-0305e82c3301");
    writeRaw(QStringLiteral("heading.md"), QByteArray("  # 学习笔记  \nbody"));
    // Without a space after the "#" this is no heading, so the title falls back to the id.
    writeRaw(QStringLiteral("memo.md"), QByteArray("#标题\n"));
    writeRaw(uuid + QStringLiteral(".md"), QByteArray());
    // Not valid UTF-8: the note is still listed, with no title, and does not make the whole
    // listing fail.
    writeRaw(QStringLiteral("broken.md"), QByteArray("\xff"));
    // From here on come entries that must be left out: a suffix in capitals, another suffix, a
    // folder named like a note, and a .md file among the attachments.
    writeRaw(QStringLiteral("readme.MD"), QByteArray("# no"));
    writeRaw(QStringLiteral("notes.txt"), QByteArray("# no"));
    QDir().mkpath(notes(QStringLiteral("folder.md")));
    test::await(store.saveAttachment(QStringLiteral("x"), QStringLiteral("a.md"), QByteArray("# no")));
    // The ages of 10, 20, 30 and 40 seconds give the order memo, uuid, heading, broken, which is
    // not the order of writing.
    setModified(QStringLiteral("heading.md"), 30);
    setModified(QStringLiteral("memo.md"), 10);
    setModified(uuid + QStringLiteral(".md"), 20);
    setModified(QStringLiteral("broken.md"), 40);

    const std::vector<LocalNoteMeta> listed = test::await(store.listAll());
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(listed[0].id, QStringLiteral("memo"));
    EXPECT_EQ(listed[0].title, QStringLiteral("memo"));
    EXPECT_EQ(listed[1].id, uuid);
    EXPECT_EQ(listed[1].title, QStringLiteral("未命名笔记"));
    EXPECT_EQ(listed[2].id, QStringLiteral("heading"));
    EXPECT_EQ(listed[2].title, QStringLiteral("学习笔记"));
    EXPECT_EQ(listed[3].id, QStringLiteral("broken"));
    EXPECT_EQ(listed[3].title, std::nullopt);
    EXPECT_GT(listed[0].updatedAt, listed[1].updatedAt);
}

TEST(NoteTitleTest, TitleRule)
{
    const QString longId = QStringLiteral("a-23456789012345678901234567890"); // 31 characters
    // A title is a "# " heading on the first line, trimmed, with U+3000 counted as space.
    // Otherwise the id serves, unless it looks generated: the 31 characters of longId with their
    // hyphen give the untitled text, while the short "a-b" and the 34 characters without a hyphen
    // are kept. A leading line feed is not skipped, so a heading on the second line does not
    // count.
    const struct {
        QString text;
        QString id;
        QString title;
    } table[] = {
        { QStringLiteral("# 标题\n正文"), longId, QStringLiteral("标题") },
        { QStringLiteral("\u3000# 标题\u3000"), QStringLiteral("x"), QStringLiteral("标题") },
        { QStringLiteral("## 二级"), QStringLiteral("memo"), QStringLiteral("memo") },
        { QStringLiteral("正文"), QStringLiteral("a-b"), QStringLiteral("a-b") },
        { QStringLiteral("正文"), QStringLiteral("a234567890123456789012345678901234"),
            QStringLiteral("a234567890123456789012345678901234") },
        { QString(), longId, QStringLiteral("未命名笔记") },
        { QStringLiteral("\n# 第二行"), longId, QStringLiteral("未命名笔记") },
    };
    for (const auto& row : table) {
        EXPECT_EQ(LocalNoteFileStore::extractTitle(row.text, row.id), row.title) << row.text.toStdString();
    }
}

// A disk that fills up during a save: the note keeps its previous text and no partial file is left.
TEST_F(LocalNoteFileStoreTest, InterruptedSaveKeepsThePreviousText)
{
    const QString id = QStringLiteral("precious");
    test::await(store.save(id, QStringLiteral("the old text")));

    rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // By default SIGXFSZ ends the process. When it is ignored, a write beyond the limit fails with
    // an error that the store can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    // Just the soft limit is lowered; with the hard limit untouched, the process may raise it
    // again afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed = false;
    try {
        // 200000 bytes against a limit of 4096, so the write cannot complete.
        test::await(store.save(id, QString(200000, QLatin1Char('x'))));
    } catch (const FileSystemError&) {
        failed = true;
    }
    // Restored before the checks, since the limit and the handler hold for the whole process and
    // would affect later tests and output files.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_TRUE(failed);
    EXPECT_EQ(test::await(store.read(id)), QStringLiteral("the old text"));
    // Lists hidden files too, so a temporary file left beside the note would break the comparison.
    EXPECT_EQ(QDir(notes()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("precious.md") });
}
