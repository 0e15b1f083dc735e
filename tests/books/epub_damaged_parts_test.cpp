// Books with one damaged part: a chapter that cannot be inflated, a table of contents that cannot be
// read, a chapter in UTF-16 that says so nowhere. The rest of the book is imported, and what was
// left out is named.
#include "books/epub_fixture.h"

#include "support/utf8.h"
#include "support/zip_builder.h"

#include <QFile>

using namespace kestrine;
using test::EpubBuilder;

namespace {

using Item = EpubBuilder;

// Positions count up from 1 without a gap: the titles A, C, D give (1, A), (2, C), (3, D), so a
// chapter left out must not keep its number.
std::vector<EpubChapter> titled(const QStringList& titles)
{
    std::vector<EpubChapter> chapters;
    for (int i = 0; i < titles.size(); ++i) {
        chapters.push_back({ i + 1, titles.at(i) });
    }
    return chapters;
}

class EpubDamagedPartsTest : public test::EpubTest {
protected:
    // Writes the book with the stored bytes of `entry` damaged.
    QString writeDamaged(const EpubBuilder& book, const QByteArray& entry)
    {
        const QString path = write(book);
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite)) {
            ADD_FAILURE() << "book not written";
            return path;
        }
        QByteArray bytes = file.readAll();
        EXPECT_TRUE(test::damageEntryData(bytes, entry)) << entry.constData();
        // readAll left the position at the end. The file is not truncated, so the rewrite fits
        // only while bytes keeps its length. Leaving the function closes the file before the
        // caller parses it.
        file.seek(0);
        file.write(bytes);
        return path;
    }
};

} // namespace

TEST_F(EpubDamagedPartsTest, ADamagedChapterIsLeftOutAndNamedAndTheRestIsRead)
{
    // The table names only b.xhtml, and not as the page names itself, so "Zwei" rather than "B"
    // shows that the name of the unreadable chapter comes from the table. oebpsBook writes no toc
    // attribute on the spine, so the NCX is known by its manifest item alone.
    EpubBuilder book
        = test::oebpsBook({ Item::item("ncx", "toc.ncx", "application/x-dtbncx+xml"), Item::item("a", "a.xhtml"),
                              Item::item("b", "b.xhtml"), Item::item("c", "c.xhtml"), Item::item("d", "d.xhtml") },
            { "a", "b", "c", "d" },
            { { "OEBPS/a.xhtml", EpubBuilder::xhtml("A", "<p>a</p>") },
                { "OEBPS/b.xhtml", EpubBuilder::xhtml("B", "<p>b</p>") },
                { "OEBPS/c.xhtml", EpubBuilder::xhtml("C", "<p>c</p>") },
                { "OEBPS/d.xhtml", EpubBuilder::xhtml("D", "<p>d</p>") },
                { "OEBPS/toc.ncx", EpubBuilder::ncx({ { "Zwei", "b.xhtml" } }) } });
    std::vector<std::pair<int, int>> progress;
    const EpubChapters result = parseAll(writeDamaged(book, "OEBPS/b.xhtml"), 1, {}, &progress);
    EXPECT_EQ(result.chapters, titled({ "A", "C", "D" }));
    EXPECT_EQ(result.unreadable, QStringList { "Zwei" });
    // The files close up as the positions do: c.xhtml, third in the spine, becomes chapter_002.md.
    EXPECT_EQ(chapterText(1, 2), QStringLiteral("c"));
    EXPECT_EQ(chapterText(1, 3), QStringLiteral("d"));
    // The damaged chapter still counts as done, so the last report is 4 of 4 and not 3.
    EXPECT_EQ(progress.back(), std::make_pair(4, 4));
}

TEST_F(EpubDamagedPartsTest, AnUnreadableTableOfContentsLeavesTheChaptersTheirOwnTitles)
{
    struct Case {
        const char* name;
        QString item;
        const char* entry;
        QByteArray table;
        bool damaged;
    };
    // 0xE9 is "é" in Latin-1, but in UTF-8 it opens a sequence of three bytes, which "<" cannot
    // continue.
    const QByteArray latin1Ncx("<?xml version=\"1.0\" encoding=\"UTF-8\"?><ncx><navMap><navPoint><navLabel>"
                               "<text>Caf\xE9</text></navLabel><content src=\"a.xhtml\"/></navPoint></navMap></ncx>");
    const QByteArray latin1Nav("<?xml version=\"1.0\" encoding=\"UTF-8\"?><html><body><nav><a "
                               "href=\"a.xhtml\">Caf\xE9</a></nav></body></html>");
    // The third table is valid text until its stored bytes are damaged, so its label must not turn
    // up as the title of a.xhtml.
    const std::vector<Case> cases {
        { "a Latin-1 byte in an NCX declared UTF-8", Item::item("ncx", "toc.ncx", "application/x-dtbncx+xml"),
            "OEBPS/toc.ncx", latin1Ncx, false },
        { "a Latin-1 byte in a navigation document",
            Item::item("nav", "nav.xhtml", "application/xhtml+xml", " properties=\"nav\""), "OEBPS/nav.xhtml",
            latin1Nav, false },
        { "a damaged NCX", Item::item("ncx", "toc.ncx", "application/x-dtbncx+xml"), "OEBPS/toc.ncx",
            EpubBuilder::ncx({ { "From the table", "a.xhtml" } }).toUtf8(), true },
    };
    // Each case imports under an id of its own, so chapterText cannot find a file that an earlier
    // case wrote.
    qint64 material = 0;
    for (const Case& c : cases) {
        EpubBuilder book = test::oebpsBook(
            { c.item, Item::item("a", "a.xhtml"), Item::item("b", "b.xhtml"), Item::item("c", "c.xhtml") },
            { "a", "b", "c" },
            { { "OEBPS/a.xhtml", EpubBuilder::xhtml("Own A", "<p>a</p>") },
                { "OEBPS/b.xhtml", EpubBuilder::xhtml(QString(), "<h1>Bee</h1><p>b</p>") },
                { "OEBPS/c.xhtml", EpubBuilder::xhtml(QString(), "<p>c</p>") } });
        book.add(QString::fromLatin1(c.entry), c.table);
        const QString path = c.damaged ? writeDamaged(book, c.entry) : write(book);
        const EpubChapters result = parseAll(path, ++material);
        // The three pages step through the fallbacks: a title element, then a heading, then a
        // numbered title made from the chapter's position.
        EXPECT_EQ(result.chapters, titled({ "Own A", "Bee", "第 3 章" })) << c.name;
        // The table is named by its path in the archive, such as "OEBPS/toc.ncx", not by the href
        // of its manifest item.
        EXPECT_EQ(result.unreadableToc, std::optional<QString>(QString::fromLatin1(c.entry))) << c.name;
        EXPECT_TRUE(result.unreadable.isEmpty()) << c.name;
        EXPECT_EQ(chapterText(material, 3), QStringLiteral("c")) << c.name;
    }
}

TEST_F(EpubDamagedPartsTest, AChapterInUtf16WithoutAMarkIsKnownByItsZeroBytes)
{
    // All characters of both pages lie below U+0100, so each of their UTF-16 units has a zero
    // byte: "<" is 3C 00 or 00 3C, depending on the byte order.
    const QString german = QString::fromUtf8("<!DOCTYPE html>\n<html><head><title>Zwei</title></head>"
                                             "<body><p>Gr\u00FC\u00DFe aus K\u00F6ln</p></body></html>");
    const QString ascii = QStringLiteral("<html><head><title>Drei</title></head><body><p>plain</p></body></html>");
    EpubBuilder book
        = test::oebpsBook({ Item::item("a", "a.xhtml"), Item::item("b", "b.xhtml"), Item::item("c", "c.xhtml") },
            { "a", "b", "c" }, { { "OEBPS/a.xhtml", EpubBuilder::xhtml("Eins", "<p>a</p>") } });
    // oebpsBook takes texts and stores them as UTF-8, so pages in another encoding are added
    // afterwards as bytes.
    book.add("OEBPS/b.xhtml", utf16Bytes(german, false));
    book.add("OEBPS/c.xhtml", utf16Bytes(ascii, true));
    const EpubChapters result = parseAll(write(book));
    EXPECT_EQ(result.chapters, titled({ "Eins", "Zwei", "Drei" }));
    EXPECT_TRUE(result.unreadable.isEmpty());
    EXPECT_EQ(chapterText(1, 2), QString::fromUtf8("Gr\u00FC\u00DFe aus K\u00F6ln"));
    EXPECT_EQ(chapterText(1, 3), QStringLiteral("plain"));
}

// A picture that cannot be inflated keeps the address its page gives it (which climbs out of the
// chapter's folder, so it is left out); the page's other pictures are copied all the same, before or
// after it, and the chapters after it show those copies.
TEST_F(EpubDamagedPartsTest, ADamagedPictureLeavesTheOtherPicturesOfItsPage)
{
    struct Case {
        const char* name;
        QString pictures;
    };
    const QString good = QStringLiteral("<img src=\"../Images/good.png\" alt=\"g\"/>");
    const QString bad = QStringLiteral("<img src=\"../Images/bad.png\" alt=\"b\"/>");
    const std::vector<Case> cases {
        { "the damaged picture after the good one", good + bad },
        { "the damaged picture before the good one", bad + good },
    };
    qint64 material = 0;
    for (const Case& c : cases) {
        EpubBuilder book = test::oebpsBook({ Item::item("a", "Text/a.xhtml"), Item::item("b", "Text/b.xhtml") },
            { "a", "b" },
            { { "OEBPS/Text/a.xhtml", EpubBuilder::xhtml("A", "<p>one</p>" + c.pictures + "<p>two</p>") },
                { "OEBPS/Text/b.xhtml", EpubBuilder::xhtml("B", "<p>three</p><img src=\"../Images/good.png\"/>") } });
        // A copy is expected although these bytes are no PNG. Entries are deflated by default, so
        // the damage below falls on compressed data.
        book.add("OEBPS/Images/good.png", QByteArray(4096, 'g'));
        book.add("OEBPS/Images/bad.png", QByteArray(4096, 'b'));
        const EpubChapters result = parseAll(writeDamaged(book, "OEBPS/Images/bad.png"), ++material);
        EXPECT_EQ(result.chapters, titled({ "A", "B" })) << c.name;
        const QStringList images = imageFiles(material);
        // One copy is expected though both pages show the picture. A wrong count ends the test
        // here, because images.first() needs an entry.
        ASSERT_EQ(images.size(), 1) << c.name;
        // The import chooses the name of the copy, so the test reads it from the folder before it
        // builds the expected link.
        const QString copy
            = EpubPictures::encodeMdPath(root(QStringLiteral("epub/%1/images/").arg(material) + images.first()));
        // The damaged picture leaves nothing in the text, not even its alt text "b".
        EXPECT_EQ(chapterText(material, 1), QStringLiteral("one\n\n![g](%1)\n\ntwo").arg(copy)) << c.name;
        EXPECT_EQ(chapterText(material, 2), QStringLiteral("three\n\n![](%1)").arg(copy)) << c.name;
    }
}
