#include "books/epub_fixture.h"

#include "core/errors/app_failure.h"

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
    const auto u16 = [&bytes](qsizetype at) { return quint16(uchar(bytes[at])) | quint16(uchar(bytes[at + 1])) << 8; };
    const auto put32 = [&bytes](qsizetype at, quint32 value) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = char((value >> (8 * i)) & 0xFF);
        }
    };
    int patched = 0;
    for (qsizetype at = 0; at + 46 < bytes.size(); ++at) {
        if (bytes.mid(at, 4) == QByteArray("PK\x03\x04", 4) && bytes.mid(at + 30, u16(at + 26)) == name) {
            put32(at + 22, size);
            ++patched;
        } else if (bytes.mid(at, 4) == QByteArray("PK\x01\x02", 4) && bytes.mid(at + 46, u16(at + 28)) == name) {
            put32(at + 24, size);
            ++patched;
        }
    }
    ASSERT_EQ(patched, 2);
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

TEST(EpubLimitsTest, StandardCapsAndTheirMessages)
{
    const EpubLimits standard;
    EXPECT_EQ(standard.fileBytes, qint64(1) << 30);
    EXPECT_EQ(standard.entryBytes, qint64(128) << 20);
    EXPECT_EQ(standard.totalBytes, qint64(2) << 30);
    EXPECT_EQ(EpubArchive::entryTooLargeMessage(standard),
        QStringLiteral("EPUB 中有文件解压后超过 128 MB，可能已损坏或不安全，已停止导入"));
    EXPECT_EQ(EpubArchive::totalTooLargeMessage(standard),
        QStringLiteral("EPUB 解压后的内容超过 2048 MB，可能已损坏或不安全，已停止导入"));
    EXPECT_EQ(EpubArchive::fileTooLargeMessage(standard), QStringLiteral("EPUB 文件超过 1024 MB，无法导入"));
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
