#include "books/epub_fixture.h"

#include "core/errors/app_failure.h"
#include "features/books/data/epub_working_memory.h"
#include "support/zip_builder.h"

#include <QFile>
#include <QRandomGenerator>

using namespace kestrine;
using test::EpubBuilder;

namespace {

using Item = EpubBuilder;

QByteArray noise(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// Rewrites the uncompressed size that both headers of `name` declare, as a crafted archive would.
void declareSize(const QString& path, const QByteArray& name, quint32 size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    ASSERT_EQ(test::declareEntrySize(bytes, name, size), 2);
    file.seek(0);
    file.write(bytes);
}

class EpubSafetyTest : public test::EpubTest {
protected:
    EpubLimits small { .fileBytes = 8 << 20, .entryBytes = 64 << 10, .totalBytes = 1 << 20 };

    EpubBuilder twoChapters(const QString& second) const
    {
        return test::oebpsBook(
            { Item::item("a", "a.xhtml"), Item::item("b", "b.xhtml"), Item::item("cover", "big.png", "image/png") },
            { "a", "b" }, { { "OEBPS/a.xhtml", page("A") }, { "OEBPS/b.xhtml", second } });
    }
    static QString page(const QString& title) { return EpubBuilder::xhtml(title, QStringLiteral("<p>text</p>")); }

    void expectFailure(const QString& path, const QString& message, bool meta)
    {
        try {
            if (meta) {
                this->meta(path, small);
            } else {
                parse(path, 1, small);
            }
            ADD_FAILURE() << "no failure";
        } catch (const ArgumentError& e) {
            EXPECT_EQ(e.toString(), message);
        }
    }
};

} // namespace

TEST_F(EpubSafetyTest, ImageOverTheCapFailsAndLeavesNothingOfItself)
{
    EpubBuilder book = twoChapters(EpubBuilder::xhtml("B", "<img src=\"big.png\"/><img src=\"ok.png\"/>"));
    book.add("OEBPS/ok.png", "fine");
    book.add("OEBPS/big.png", noise(200 << 10));
    const QString path = write(book);
    expectFailure(path, EpubArchive::entryTooLargeMessage(small), false);
    EXPECT_EQ(chapterFiles(1), QStringList { "chapter_001.md" });
    EXPECT_TRUE(imageFiles(1).isEmpty());
    // The same entry as the cover fails the metadata step, and no cover is written.
    expectFailure(path, EpubArchive::entryTooLargeMessage(small), true);
    EXPECT_TRUE(coverFiles().isEmpty());
    // Under the standard caps the same book imports whole.
    EXPECT_EQ(parse(path, 2).size(), 2u);
    EXPECT_EQ(imageFiles(2).size(), 2);
}

TEST_F(EpubSafetyTest, StandardCapsRefuseSmallCraftedFiles)
{
    // Each standard cap, reached by a book of a few kilobytes that declares more than it holds, or (the
    // file cap) by a sparse file. Each is refused before anything is inflated, with its own sentence.
    int books = 0;
    const auto declared = [this, &books](const QByteArray& entry, quint32 size) {
        EpubBuilder book = twoChapters(page("B"));
        book.add("OEBPS/big.png", "small");
        const QString path = write(book, QStringLiteral("declared%1.epub").arg(++books));
        declareSize(path, entry, size);
        return path;
    };
    const auto sparse = [this] {
        const QString path = write(twoChapters(page("B")), QStringLiteral("sparse.epub"));
        QFile file(path);
        EXPECT_TRUE(file.resize((qint64(1) << 30) + 1));
        return path;
    };
    struct Case {
        const char* what;
        QString path;
        bool meta;
        QString message;
    };
    const Case cases[] = {
        { "a picture over 128 MiB", declared("OEBPS/big.png", (128u << 20) + 1), true,
            QStringLiteral("EPUB 中有文件解压后超过 128 MB，可能已损坏或不安全，已停止导入") },
        { "more than 2 GiB in all", declared("OEBPS/big.png", 0xFFFFFFF0u), false,
            QStringLiteral("EPUB 解压后的内容超过 2048 MB，可能已损坏或不安全，已停止导入") },
        { "a file over 1 GiB", sparse(), true, QStringLiteral("EPUB 文件超过 1024 MB，无法导入") },
        { "a chapter needing more than the working memory", declared("OEBPS/b.xhtml", 100u << 20), false,
            QStringLiteral("EPUB 中有章节或目录过大，导入需要超过 192 MB 内存，已停止导入") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            if (c.meta) {
                meta(c.path);
            } else {
                parse(c.path, 9);
            }
            ADD_FAILURE() << "no failure";
        } catch (const ArgumentError& e) {
            EXPECT_EQ(e.toString(), c.message);
        }
        EXPECT_TRUE(coverFiles().isEmpty());
        EXPECT_LE(chapterFiles(9).size(), 1);
    }
}

TEST_F(EpubSafetyTest, ArchiveDirectoryOverItsCapsIsRefused)
{
    EpubBuilder book = twoChapters(page("B"));
    for (int i = 0; i < 8; ++i) {
        book.add(QStringLiteral("OEBPS/f%1.bin").arg(i), "f");
    }
    const QString path = write(book);
    EpubLimits few = small;
    few.entryCount = 8;
    EpubLimits shortDirectory = small;
    shortDirectory.directoryBytes = 200;
    for (const EpubLimits& limits : { few, shortDirectory }) {
        EXPECT_THROW(meta(path, limits), ArgumentError);
        EXPECT_THROW(parse(path, 1, limits), ArgumentError);
    }
    EXPECT_EQ(parse(path, 1, small).size(), 2u);
}

TEST_F(EpubSafetyTest, PagesAreTakenWithinTheWorkingMemory)
{
    // A budget of 1 MiB: a page costs about 8 bytes a byte and 640 bytes a tag.
    EpubLimits budget = small;
    budget.workingBytes = 1 << 20;
    budget.entryBytes = 4 << 20;
    budget.totalBytes = 16 << 20;
    const QString prose = QString(40 << 10, QLatin1Char('w'));
    const QString longProse = QString(200 << 10, QLatin1Char('w'));
    QString tags;
    for (int i = 0; i < 2000; ++i) {
        tags += QStringLiteral("<br>");
    }
    struct Case {
        const char* what;
        QString body;
        bool fits;
    };
    const Case cases[] = {
        { "40 KiB of prose", QStringLiteral("<p>%1</p>").arg(prose), true },
        { "200 KiB of prose", QStringLiteral("<p>%1</p>").arg(longProse), false },
        { "8 KiB of tags", tags, false },
    };
    qint64 material = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = write(twoChapters(EpubBuilder::xhtml("B", c.body)));
        ++material;
        try {
            EXPECT_EQ(parse(path, material, budget).size(), 2u);
            EXPECT_TRUE(c.fits);
        } catch (const ArgumentError& e) {
            EXPECT_FALSE(c.fits);
            EXPECT_EQ(e.toString(), EpubArchive::workingMemoryMessage(budget));
            // The chapter before it is written, nothing of it.
            EXPECT_EQ(chapterFiles(material), QStringList { "chapter_001.md" });
        }
    }

    // Pages that fit only one at a time are all read, in order, each once the one before it is written.
    QStringList manifest;
    QStringList spine;
    std::vector<std::pair<QString, QString>> files;
    for (int i = 1; i <= 6; ++i) {
        manifest << Item::item(QStringLiteral("p%1").arg(i), QStringLiteral("p%1.xhtml").arg(i));
        spine << QStringLiteral("p%1").arg(i);
        files.emplace_back(QStringLiteral("OEBPS/p%1.xhtml").arg(i),
            EpubBuilder::xhtml(QString(), QStringLiteral("<p>%1 %2</p>").arg(i).arg(QString(70 << 10, 'x'))));
    }
    const std::vector<EpubChapter> chapters = parse(write(test::oebpsBook(manifest, spine, files)), 20, budget);
    ASSERT_EQ(chapters.size(), 6u);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_TRUE(chapterText(20, i).startsWith(QStringLiteral("%1 xxx").arg(i))) << i;
    }

    // So is a table of contents the import cannot afford.
    EpubBuilder book = test::oebpsBook(
        { Item::item("ncx", "toc.ncx", "application/x-dtbncx+xml"), Item::item("a", "a.xhtml") }, { "a" },
        { { "OEBPS/a.xhtml", page("A") },
            { "OEBPS/toc.ncx", EpubBuilder::ncx({ { QString(80 << 10, QLatin1Char('t')), "a.xhtml" } }) } });
    EXPECT_THROW(parse(write(book), 21, budget), ArgumentError);
    EXPECT_TRUE(chapterFiles(21).isEmpty());
}

TEST(EpubWorkingMemory, CountsEveryTagOfThePage)
{
    // Counted eight bytes at a time: a "<" at either end of a word, in the bytes after the last
    // whole word, bytes that are "<" but for their high bit, and pages longer than the words whose
    // counts are gathered at once.
    struct Case {
        QByteArray page;
        qint64 tags;
    };
    const Case cases[] = {
        { "", 0 },
        { "<", 1 },
        { "<a>b</a>", 2 },
        { "<234567<", 2 },
        { "1234567<<2345678", 2 },
        { "12345678123456<<<", 3 },
        { QByteArray("\xBC\x3D\x3B<\x00\xFF<\xBC\x3C", 9), 3 },
        { QByteArray(1000, '<'), 1000 },
        // Past the 255 words whose counts one word gathers, every byte of it full.
        { QByteArray(8 * 255 * 2 + 3, '<'), 8 * 255 * 2 + 3 },
        // Past the 255 blocks of sixteen bytes whose counts one register gathers.
        { QByteArray(16 * 255 * 2 + 5, '<'), 16 * 255 * 2 + 5 },
        { QByteArray("\xFF<\x3C\xBC").repeated(16 * 255 + 1), 2 * (16 * 255 + 1) },
        { QByteArray("a<b").repeated(5000), 5000 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EpubWorkingMemory::tagsIn(c.page), c.tags) << c.page.toHex().constData();
        EXPECT_EQ(EpubWorkingMemory::pageCost(c.page),
            EpubWorkingMemory::kPageCostPerByte * c.page.size() + EpubWorkingMemory::kPageCostPerTag * c.tags);
    }
}

TEST_F(EpubSafetyTest, ChapterOverTheCapFails)
{
    const QString path = write(twoChapters(EpubBuilder::xhtml("B", QString(100 << 10, QLatin1Char('x')))));
    expectFailure(path, EpubArchive::entryTooLargeMessage(small), false);
    EXPECT_EQ(chapterFiles(1), QStringList { "chapter_001.md" });
}

TEST_F(EpubSafetyTest, DeclaredTotalOverTheCapFailsBeforeAnythingIsWritten)
{
    EpubBuilder book = twoChapters(page("B"));
    for (int i = 0; i < 20; ++i) {
        book.add(QStringLiteral("OEBPS/fill%1.bin").arg(i), QByteArray(60 << 10, 'z'));
    }
    const QString path = write(book);
    expectFailure(path, EpubArchive::totalTooLargeMessage(small), false);
    expectFailure(path, EpubArchive::totalTooLargeMessage(small), true);
    EXPECT_TRUE(chapterFiles(1).isEmpty());
    EXPECT_TRUE(coverFiles().isEmpty());
}

TEST_F(EpubSafetyTest, SizeThatLiesIsCaughtWhileInflating)
{
    // Declared as 1000 bytes, inflates to 2 MiB of zeros.
    EpubBuilder book = twoChapters(page("B"));
    book.add("OEBPS/big.png", QByteArray(2 << 20, '\0'));
    book.addText("OEBPS/c.xhtml", QString());
    const QString path = write(book);
    declareSize(path, "OEBPS/big.png", 1000);
    expectFailure(path, EpubArchive::entryTooLargeMessage(small), true);
    EXPECT_TRUE(coverFiles().isEmpty());
}

TEST_F(EpubSafetyTest, FileOverTheCapIsRefused)
{
    const QString path = write(twoChapters(page("B")));
    EpubLimits tiny = small;
    tiny.fileBytes = 100;
    EXPECT_THROW(parse(path, 1, tiny), ArgumentError);
    EXPECT_TRUE(chapterFiles(1).isEmpty());
}

TEST_F(EpubSafetyTest, EscapesInHrefsNeitherClimbOutOfTheBookNorNameAnotherFolder)
{
    // Every file an escape could reach is there; only the escaped dots that stay in the book find one.
    EpubBuilder book = test::oebpsBook({ Item::item("up", "%2e%2e/%2e%2e/%2e%2e/secret.xhtml"),
                                           Item::item("alias", "a%2Fb.xhtml"), Item::item("ok", "Text/ok.xhtml") },
        { "up", "alias", "ok" },
        { { "secret.xhtml", page("Secret") }, { "OEBPS/a/b.xhtml", page("Aliased") },
            { "OEBPS/Text/ok.xhtml",
                EpubBuilder::xhtml("OK",
                    "<img src=\"%2e%2e/%2e%2e/%2e%2e/x.png\"/><img src=\"..%2Fpic.png\"/>"
                    "<img src=\"sub%2Fq.png\"/><img src=\"%2E%2E/pic.png\" alt=\"in\"/>") } });
    book.add("x.png", "root");
    book.add("OEBPS/pic.png", "pic");
    book.add("OEBPS/Text/sub/q.png", "q");
    EXPECT_EQ(parse(write(book), 1), (std::vector<EpubChapter> { { 1, QStringLiteral("OK") } }));
    ASSERT_EQ(imageFiles(1).size(), 1);
    QFile saved(root(QStringLiteral("epub/1/images/") + imageFiles(1).first()));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), "pic");
    // A picture that would climb out of the book is left out of the chapter; one inside it stays as
    // the page wrote it.
    const QString markdown = chapterText(1, 1);
    for (const char* left : { "x.png", "..%2Fpic.png" }) {
        EXPECT_FALSE(markdown.contains(QString::fromLatin1(left))) << left << "\n" << qPrintable(markdown);
    }
    EXPECT_TRUE(markdown.contains(QStringLiteral("(sub%2Fq.png)"))) << qPrintable(markdown);
}
