/*
 * Builds small EPUB archives with EpubBuilder, writes them to disk and checks what the parser
 * returns and what it leaves behind. A typical test calls write to get a path, hands it to parse,
 * parseAll or meta, and then reads the output back with chapterFiles, chapterText, imageFiles or
 * coverFiles, so the parse has to come first. The number given to parse selects the book's output
 * folder, epub/<number>, and the same number must be passed when reading back; it is 1 when left
 * out. Chapter titles are the thread through most tests: an entry in the table of contents wins,
 * then the page's own title, then its first heading, and last a number or file name.
 */
#include "books/epub_fixture.h"

#include "core/errors/app_failure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

using namespace kestrine;
using test::EpubBuilder;

namespace {

using Item = EpubBuilder;

// Title and body both go in as markup, so a test that wants "Tom & Jerry" as the title has to pass
// "Tom &amp; Jerry". Tests pass a null title when a page must fall through to its heading, number
// or file name.
QString page(const QString& title, const QString& body)
{
    return EpubBuilder::xhtml(title, body);
}

// Numbers run from 1 without gaps, so comparing against this list also checks that a repeated,
// merged or left-out page leaves no hole in the numbering.
std::vector<EpubChapter> expectedChapters(const QStringList& titles)
{
    std::vector<EpubChapter> chapters;
    for (int i = 0; i < titles.size(); ++i) {
        chapters.push_back({ i + 1, titles.at(i) });
    }
    return chapters;
}

// Adds nothing to the fixture; it gives these tests a suite name of their own while the helpers
// they call come from the base class.
class EpubParserTest : public test::EpubTest { };

} // namespace

TEST_F(EpubParserTest, FindsTheOpfThroughTheContainerAndFollowsTheSpine)
{
    // The fragments differ on purpose: the manifest says ch1.xhtml#start and the NCX says
    // ch1.xhtml#sec2. The title is found because both are compared without the part after "#".
    EpubBuilder book = test::oebpsBook({ Item::item("c1", "Text/ch1.xhtml#start"), Item::item("c2", "Text/ch2.xhtml"),
                                           Item::item("ncx", "toc.ncx", "application/x-dtbncx+xml") },
        { "c2", "c1", "c2" },
        { { "OEBPS/Text/ch1.xhtml", page("ignored", "<h1>One</h1><p>first <b>text</b></p>") },
            { "OEBPS/Text/ch2.xhtml", page(QString(), "<p>second</p>") },
            { "OEBPS/toc.ncx",
                EpubBuilder::ncx(
                    { { "Chapter one", "Text/ch1.xhtml#sec2" }, { "Chapter two", "Text/ch2.xhtml" } }) } });
    std::vector<std::pair<int, int>> progress;
    const auto chapters = parse(write(book), 7, {}, &progress);
    // A repeated idref names a file already written: it is not written again.
    EXPECT_EQ(chapters, expectedChapters({ "Chapter two", "Chapter one" }));
    // Chapters follow the spine, not the manifest: c2 comes first there, so chapter_001.md holds
    // ch2.xhtml and chapter_002.md holds ch1.xhtml. The third spine entry adds no chapter_003.md.
    EXPECT_EQ(chapterFiles(7), (QStringList { "chapter_001.md", "chapter_002.md" }));
    EXPECT_EQ(chapterText(7, 1), QStringLiteral("second"));
    EXPECT_EQ(chapterText(7, 2), QStringLiteral("# One\n\nfirst **text**"));
    // Every progress report arrives, in order, before the result: one for each spine entry.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>> { { 1, 3 }, { 2, 3 }, { 3, 3 } }));
}

TEST_F(EpubParserTest, OneFileIsOneChapterTitledByItsFirstTocEntry)
{
    // A manual whose spine points at the sections of one file, each section with its own entry in
    // the table of contents (and the NCX nests the second under the first).
    EpubBuilder book = test::oebpsBook(
        { Item::item("ncx", "toc.ncx", "application/x-dtbncx+xml"), Item::item("o1", "about.xhtml#o1"),
            Item::item("o8", "about.xhtml#o8"), Item::item("next", "next.xhtml") },
        { "o1", "o8", "next" },
        { { "OEBPS/about.xhtml",
              page("About", "<h1 id=\"o1\">7. Fixing</h1><p>a</p><h2 id=\"o8\">The issue</h2><p>b</p>") },
            { "OEBPS/next.xhtml", page("Next page", "<p>n</p>") },
            { "OEBPS/toc.ncx",
                EpubBuilder::ncx({ { "7. Fixing FTBFS packages", "about.xhtml#o1" },
                    { "Fixing the issue", "about.xhtml#o8" }, { "Next", "next.xhtml" } }) } });
    std::vector<std::pair<int, int>> progress;
    // Three spine entries become two chapters, because o1 and o8 name the same file. That file has
    // two entries in the table and takes the first, so "Fixing the issue" appears nowhere as a
    // title.
    EXPECT_EQ(parse(write(book), 2, {}, &progress), expectedChapters({ "7. Fixing FTBFS packages", "Next" }));
    EXPECT_EQ(chapterFiles(2), (QStringList { "chapter_001.md", "chapter_002.md" }));
    // The chapter is the whole file, with both sections in it, rather than the piece starting at
    // one anchor.
    EXPECT_EQ(chapterText(2, 1), QStringLiteral("# 7. Fixing\n\na\n\n## The issue\n\nb"));
    EXPECT_EQ(chapterText(2, 2), QStringLiteral("n"));
    // The total counts spine entries, so it is 3 although there are 2 chapters; a caller cannot
    // read the number of chapters from it.
    EXPECT_EQ(progress.back(), std::make_pair(3, 3));
}

TEST_F(EpubParserTest, EntitiesInMetadataAndTitlesAreDecoded)
{
    // The NCX label mixes a named entity, a decimal reference (8212 is U+2014), a hexadecimal one
    // (U+4E2D) and a name that is not defined. The last has nothing to decode to and must come
    // through as written.
    EpubBuilder book = test::oebpsBook({ Item::item("ncx", "toc.ncx", "application/x-dtbncx+xml"),
                                           Item::item("a", "a.xhtml"), Item::item("b", "b.xhtml") },
        { "a", "b" },
        { { "OEBPS/a.xhtml", page("A", "<p>a</p>") }, { "OEBPS/b.xhtml", page("Tom &amp; Jerry", "<p>b</p>") },
            { "OEBPS/toc.ncx", EpubBuilder::ncx({ { "Q &amp; A &#8212; &#x4E2D; &unknown;", "a.xhtml" } }) } },
        "<dc:title>Fish &amp; Chips</dc:title><dc:creator>Project &lt;list@example.org&gt;</dc:creator>");
    const QString path = write(book);
    const EpubMetaInfo info = meta(path);
    EXPECT_EQ(info.title, QStringLiteral("Fish & Chips"));
    EXPECT_EQ(info.author, QStringLiteral("Project <list@example.org>"));
    // b.xhtml has no entry in the NCX, so its title comes from the page, which shows that this
    // source is decoded as well.
    EXPECT_EQ(parse(path), expectedChapters({ QString::fromUtf8("Q & A \u2014 \u4E2D &unknown;"), "Tom & Jerry" }));
}

TEST_F(EpubParserTest, RootOpfWithTheNcxBesideItWinsOverNav)
{
    // withContainer is not called here: the package file lies at the top of the archive as
    // content.opf, and hrefs resolve from there with no folder in front.
    EpubBuilder book;
    book.addText("content.opf",
        EpubBuilder::opf("<dc:title>Root</dc:title>",
            { Item::item("nav", "nav.xhtml", "application/xhtml+xml", " properties=\"nav\""),
                Item::item("ncx", "toc.ncx", "application/x-dtbncx+xml"), Item::item("a", "a.xhtml"),
                Item::item("b", "b.xhtml"), Item::item("c", "c.xhtml") },
            { "a", "b", "c" }));
    book.addText("toc.ncx", EpubBuilder::ncx({ { "A", "a.xhtml" }, { "B", "b.xhtml" }, { "C", "c.xhtml" } }));
    book.addText("nav.xhtml", page("Nav", "<nav><ol><li><a href=\"a.xhtml\">Nav A</a></li></ol></nav>"));
    for (const char* name : { "a.xhtml", "b.xhtml", "c.xhtml" }) {
        book.addText(name, page("Own", "<p>x</p>"));
    }
    // Each wrong source would show itself: the navigation document would make the first title "Nav
    // A", and the pages would each give "Own".
    EXPECT_EQ(parse(write(book)), expectedChapters({ "A", "B", "C" }));
}

TEST_F(EpubParserTest, NavTitlesThenPageTitlesThenNumbers)
{
    // Each page can be titled from one source fewer than the one before it: a.xhtml has a link in
    // the navigation document and its own title, b.xhtml just its own title, c.xhtml neither.
    EpubBuilder book
        = test::oebpsBook({ Item::item("nav", "nav.xhtml", "application/xhtml+xml", " properties=\"nav\""),
                              Item::item("a", "a.xhtml"), Item::item("b", "b.xhtml"), Item::item("c", "c.xhtml") },
            { "a", "b", "c" },
            { { "OEBPS/nav.xhtml",
                  page("Contents", "<nav><ol><li><a href=\"a.xhtml\"><span>From nav</span></a></li></ol></nav>") },
                { "OEBPS/a.xhtml", page("Page A", "<p>a</p>") }, { "OEBPS/b.xhtml", page("\n Page B ", "<p>b</p>") },
                { "OEBPS/c.xhtml", page(QString(), "<p>c</p>") } });
    // The link's text is taken from inside its span, and the white space around "Page B" is
    // trimmed. The number in the last title is the chapter's position, 3.
    EXPECT_EQ(parse(write(book)), expectedChapters({ "From nav", "Page B", "第 3 章" }));
}

TEST_F(EpubParserTest, NavItemNamingItsHrefFirstIsNotRecognised)
{
    // The item has properties="nav" like those in the other tests, but its id is "toc" where
    // theirs is "nav". Its link is not used, so the page keeps its own title.
    EpubBuilder book = test::oebpsBook(
        { Item::item("toc", "nav.xhtml", "application/xhtml+xml", " properties=\"nav\""), Item::item("a", "a.xhtml") },
        { "a" },
        { { "OEBPS/nav.xhtml", page("Contents", "<nav><a href=\"a.xhtml\">From nav</a></nav>") },
            { "OEBPS/a.xhtml", page("Page A", "<p>a</p>") } });
    EXPECT_EQ(parse(write(book)), expectedChapters({ "Page A" }));
}

TEST_F(EpubParserTest, SpinelessBookUsesTheManifestPages)
{
    // With an empty spine the pages come from the manifest in its own order. The style sheet is no
    // page, and c.HTML is passed over too: it is declared just as a.html is, so the upper-case
    // ending is what leaves it out.
    EpubBuilder book = test::oebpsBook({ Item::item("css", "style.css", "text/css"), Item::item("a", "a.html"),
                                           Item::item("b", "Text/b.xhtml"), Item::item("c", "c.HTML") },
        {},
        { { "OEBPS/a.html", page(QString(), "<p>a</p>") }, { "OEBPS/Text/b.xhtml", page("Bee", "<p>b</p>") },
            { "OEBPS/c.HTML", page(QString(), "<p>c</p>") } });
    std::vector<std::pair<int, int>> progress;
    // An untitled page from the manifest is named by its file, "a" for a.html, where an untitled
    // page from the spine gets a number such as "第 1 章".
    EXPECT_EQ(parse(write(book), 1, {}, &progress), expectedChapters({ "a", "Bee" }));
    // Passed-over manifest items are not counted, so the total is 2 for the 4 items listed.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>> { { 1, 2 }, { 2, 2 } }));
    EXPECT_EQ(chapterText(1, 1), QStringLiteral("a"));
}

TEST_F(EpubParserTest, SavesChapterImagesUnderNewNames)
{
    const QByteArray png("\x89PNG picture bytes");
    // Six addresses, two of which lead to a file in the archive: p%201.PNG once it is unescaped to
    // "p 1.PNG", and img.bin once its query and fragment are cut off. The upper-case HTTPS checks
    // that a web address is recognised in either case.
    EpubBuilder book = test::oebpsBook({ Item::item("c1", "Text/c1.xhtml") }, { "c1" },
        { { "OEBPS/Text/c1.xhtml",
            page("T",
                "<p><img src=\"../Images/p%201.PNG\" alt=\"Map\"/></p>"
                "<img src=\"data:image/png;base64,AAAA\"/><img src=\"HTTPS://example.org/x.png\"/>"
                "<img src=\"missing.png\"/><img src=\"img.bin?v=1#frag\"/><img src=\"\"/>") } });
    book.add("OEBPS/Images/p 1.PNG", png);
    book.add("OEBPS/Text/img.bin", "binary");
    ASSERT_EQ(parse(write(book), 3).size(), 1u);

    const QStringList images = imageFiles(3);
    ASSERT_EQ(images.size(), 2);
    // A saved name is a run of at least 13 digits, an underscore, a second number and a lower-case
    // extension. So "p 1.PNG" ends in .png, and img.bin, whose extension is not one that is kept,
    // ends in .img.
    const QRegularExpression generated(QStringLiteral("^\\d{13,}_\\d+\\.(png|img)$"));
    // The digits change from run to run, so the test has to find the picture by its extension
    // rather than by a fixed name.
    QString pngName;
    for (const QString& name : images) {
        EXPECT_TRUE(generated.match(name).hasMatch()) << qPrintable(name);
        if (name.endsWith(QLatin1String(".png"))) {
            pngName = name;
        }
    }
    // Stops here because an empty name would make the path below that of the images folder itself.
    ASSERT_FALSE(pngName.isEmpty());
    QFile saved(root(QStringLiteral("epub/3/images/") + pngName));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), png);

    const QString markdown = chapterText(3, 1);
    // The Markdown holds the full path on disk, escaped by encodeMdPath. The expected text has to
    // go through the same function, or it would fail to match wherever the path contains a space.
    const QString savedPath = EpubPictures::encodeMdPath(root(QStringLiteral("epub/3/images/") + pngName));
    EXPECT_TRUE(markdown.contains(QStringLiteral("![Map](") + savedPath + QLatin1Char(')'))) << qPrintable(markdown);
    // Only a picture inside the book keeps an address: never a data or web one.
    EXPECT_FALSE(markdown.contains(QStringLiteral("data:image")));
    EXPECT_FALSE(markdown.contains(QStringLiteral("example.org")));
    // A picture the archive does not hold keeps the address the page gave it, so its place in the
    // text is still marked.
    EXPECT_TRUE(markdown.contains(QStringLiteral("(missing.png)")));
    EXPECT_FALSE(markdown.contains(QStringLiteral("img.bin")));
}

// A picture the book shows on many pages (a rule, an ornament, an icon) is saved once: every chapter
// points at the one file, however its page names it.
TEST_F(EpubParserTest, EachPictureIsSavedOncePerBook)
{
    const QByteArray svg("<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
    const QByteArray png("\x89PNG plate");
    // rule.svg is named four times in three spellings, from pages in two folders.
    // "../Images/rule.svg#x" and "../Images/./rule.svg?v=2" must both come down to
    // OEBPS/Images/rule.svg before the lookup, or the same picture would be saved again under
    // another name.
    EpubBuilder book = test::oebpsBook(
        { Item::item("c1", "Text/c1.xhtml"), Item::item("c2", "Text/c2.xhtml"), Item::item("c3", "Notes/c3.xhtml") },
        { "c1", "c2", "c3" },
        { { "OEBPS/Text/c1.xhtml",
              page("One", "<p>a<img src=\"../Images/rule.svg\"/></p><p><img src=\"../Images/rule.svg\"/>b</p>") },
            { "OEBPS/Text/c2.xhtml",
                page("Two", "<p><img src=\"../Images/rule.svg#x\"/>c</p><p><img src=\"../Images/plate.png\"/></p>") },
            { "OEBPS/Notes/c3.xhtml", page("Three", "<p><img src=\"../Images/./rule.svg?v=2\"/>d</p>") } });
    book.add("OEBPS/Images/rule.svg", svg);
    book.add("OEBPS/Images/plate.png", png);
    ASSERT_EQ(parse(write(book), 4).size(), 3u);

    const QStringList images = imageFiles(4);
    // Two files for five img tags: one for each picture, not for each tag or each chapter.
    ASSERT_EQ(images.size(), 2) << qPrintable(images.join(u' '));
    const QRegularExpression generated(QStringLiteral("^\\d{13,}_\\d+\\.(svg|png)$"));
    QString rule;
    QString plate;
    for (const QString& name : images) {
        EXPECT_TRUE(generated.match(name).hasMatch()) << qPrintable(name);
        const QString path = root(QStringLiteral("epub/4/images/") + name);
        QFile saved(path);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        const bool isRule = name.endsWith(QLatin1String(".svg"));
        EXPECT_EQ(saved.readAll(), isRule ? svg : png);
        (isRule ? rule : plate) = EpubPictures::encodeMdPath(path);
    }
    // Both %1 markers are filled by the one call. Text next to a picture in the same paragraph
    // touches it with no space added, and a blank line stands between paragraphs.
    EXPECT_EQ(chapterText(4, 1), QStringLiteral("a![](%1)\n\n![](%1)b").arg(rule));
    // Both paths go into one arg call, which fills the markers in a single pass. With two chained
    // calls, an escape such as %20 in the first path could be taken for a marker by the second.
    EXPECT_EQ(chapterText(4, 2), QStringLiteral("![](%1)c\n\n![](%2)").arg(rule, plate));
    EXPECT_EQ(chapterText(4, 3), QStringLiteral("![](%1)d").arg(rule));
}

// A picture's address is read as a browser reads it, without the white space around it and the line
// breaks in it: the picture is copied and shown with its description.
TEST_F(EpubParserTest, APictureAddressIsReadWithoutTheWhiteSpaceAroundIt)
{
    const QByteArray png("\x89PNG plate");
    // The second address has white space in front and a line break written as &#10; inside the
    // name. The reference has to be decoded before line breaks are removed: "pl&#10;ate.png"
    // becomes "plate.png".
    EpubBuilder book = test::oebpsBook({ Item::item("c1", "Text/c1.xhtml") }, { "c1" },
        { { "OEBPS/Text/c1.xhtml",
            page("One",
                "<p><img src=\"../Images/plate.png \" alt=\"Plate\"/></p>"
                "<p><img src=\"\n  ../Images/pl&#10;ate.png\" alt=\"Again\"/>b</p>") } });
    book.add("OEBPS/Images/plate.png", png);
    ASSERT_EQ(parse(write(book), 6).size(), 1u);

    const QStringList images = imageFiles(6);
    // One file for both tags, so the cleaned address is also what decides whether a picture was
    // already saved.
    ASSERT_EQ(images.size(), 1);
    const QString saved = EpubPictures::encodeMdPath(root(QStringLiteral("epub/6/images/") + images.first()));
    EXPECT_EQ(chapterText(6, 1), QStringLiteral("![Plate](%1)\n\n![Again](%1)b").arg(saved));
}

// Common producers draw the cover page as an SVG picture; the book opens on that page, which must not
// be blank. Older SVG names the picture with xlink:href, newer with href.
TEST_F(EpubParserTest, ACoverDrawnWithSvgShowsItsPicture)
{
    const QByteArray jpeg("\xFF\xD8 cover bytes");
    const QByteArray png("\x89PNG plate");
    // The two pages cover both spellings of the link and both positions: the cover's svg sits in a
    // div and is all the page shows, while the other stands between two paragraphs and must stay
    // in that order.
    EpubBuilder book = test::oebpsBook({ Item::item("cover", "Text/cover.xhtml"), Item::item("c1", "Text/c1.xhtml") },
        { "cover", "c1" },
        { { "OEBPS/Text/cover.xhtml",
              page("Cover",
                  "<div id=\"cover-image\"><svg xmlns=\"http://www.w3.org/2000/svg\" "
                  "xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\" width=\"100%\" height=\"100%\" "
                  "viewBox=\"0 0 600 800\" preserveAspectRatio=\"none\"><image width=\"600\" height=\"800\" "
                  "xlink:href=\"../Images/cover.jpg\"/></svg></div>") },
            { "OEBPS/Text/c1.xhtml",
                page("One",
                    "<p>Before</p><svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
                    "<image href=\"../Images/plate.png\"/></svg><p>After</p>") } });
    book.add("OEBPS/Images/cover.jpg", jpeg);
    book.add("OEBPS/Images/plate.png", png);
    ASSERT_EQ(parse(write(book), 5).size(), 2u);

    const QStringList images = imageFiles(5);
    ASSERT_EQ(images.size(), 2);
    // Finds a saved picture by its extension, since the rest of the name is generated. With no
    // match it returns an empty string, and opening a QFile with an empty name fails, which stops
    // the test at the assertion on the cover.
    const auto savedAs = [&](const char* extension) {
        for (const QString& name : images) {
            if (name.endsWith(QLatin1String(extension))) {
                return root(QStringLiteral("epub/5/images/") + name);
            }
        }
        return QString();
    };
    QFile cover(savedAs(".jpg"));
    ASSERT_TRUE(cover.open(QIODevice::ReadOnly));
    EXPECT_EQ(cover.readAll(), jpeg);
    EXPECT_EQ(chapterText(5, 1), QStringLiteral("![](") + EpubPictures::encodeMdPath(savedAs(".jpg")) + u')');
    // The svg makes a block of its own, set off by blank lines and not joined to "Before" or
    // "After". It has no description, so the brackets stay empty.
    EXPECT_EQ(chapterText(5, 2),
        QStringLiteral("Before\n\n![](") + EpubPictures::encodeMdPath(savedAs(".png")) + QStringLiteral(")\n\nAfter"));
}

TEST_F(EpubParserTest, HrefsAreEscapedUrlsOfTheirFiles)
{
    // Names with a space and Chinese characters, written in every href as EPUB writes them: escaped.
    const QByteArray png("\x89PNG map");
    // Hrefs are escaped but the archive's entries are not: "%E5%9B%BE%201.png" has to be unescaped
    // as UTF-8 to find "图 1.png". The NCX lies in nav/, so its "../Text/" links are resolved from
    // that folder, not from the package file's.
    EpubBuilder withNcx = test::oebpsBook(
        { Item::item("ncx", "nav/toc%20file.ncx", "application/x-dtbncx+xml"), Item::item("c", "Text/c%20d.xhtml"),
            Item::item("z", "Text/%E7%AB%A0%C3%A9.xhtml"), Item::item("p", "Images/%E5%9B%BE%201.png", "image/png") },
        { "c", "z" },
        { { "OEBPS/Text/c d.xhtml", page("own", "<p>see <img src=\"../Images/%E5%9B%BE%201.png\" alt=\"Map\"/></p>") },
            { "OEBPS/Text/章é.xhtml", page("own", "<p>z</p>") },
            { "OEBPS/nav/toc file.ncx",
                EpubBuilder::ncx({ { "Chapter C D", "../Text/c%20d.xhtml#s1" },
                    { "第一章", "../Text/%E7%AB%A0%C3%A9.xhtml" } }) } });
    withNcx.add("OEBPS/Images/图 1.png", png);
    const QString path = write(withNcx);
    EXPECT_EQ(parse(path, 1), expectedChapters({ "Chapter C D", "第一章" }));
    const QStringList images = imageFiles(1);
    ASSERT_EQ(images.size(), 1);
    EXPECT_TRUE(chapterText(1, 1).contains(
        EpubPictures::encodeMdPath(root(QStringLiteral("epub/1/images/") + images.first()))));
    // No id in this manifest contains "cover", so the image item p is taken as the cover. Its
    // bytes are compared below to show that the escaped href led to the right entry.
    const std::optional<QString> cover = meta(path).coverPath;
    ASSERT_TRUE(cover.has_value());
    QFile saved(*cover);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), png);

    // No spine: the manifest's pages, titled from the navigation document, their own title, or
    // their file name; a page that cannot be read is named by its file.
    EpubBuilder withNav
        = test::oebpsBook({ Item::item("nav", "nav%20doc.xhtml", "application/xhtml+xml", " properties=\"nav\""),
                              Item::item("a", "a%20b.xhtml"), Item::item("n", "%E7%AC%AC%E4%BA%8C.xhtml"),
                              Item::item("u", "%E7%AC%AC%E4%B8%89.xhtml"), Item::item("w", "as%20written.xhtml") },
            {},
            { { "OEBPS/nav doc.xhtml", page("Contents", "<nav><a href=\"a%20b.xhtml\">A B</a></nav>") },
                { "OEBPS/a b.xhtml", page("own", "<p>a</p>") }, { "OEBPS/第二.xhtml", page(QString(), "<p>n</p>") },
                // A name put in as it is, "%" and all, is still found by it.
                { "OEBPS/as%20written.xhtml", page("Written", "<p>w</p>") } });
    // The lone byte E9 is not valid UTF-8. The entry is made with add, which takes raw bytes,
    // because text given as a QString could not carry it.
    withNav.add("OEBPS/第三.xhtml", "<html><body><p>caf\xE9</p></body></html>");
    // A file name and a book number of its own keep this book's output apart from that of the
    // first book above.
    const EpubChapters result = parseAll(write(withNav, QStringLiteral("nav.epub")), 2);
    EXPECT_EQ(result.chapters, expectedChapters({ "Contents", "A B", "第二", "第三", "Written" }));
    EXPECT_TRUE(result.unreadable.isEmpty());
    // The page has no title in the table, so it is reported by its full file name, while its
    // chapter title is the same name without the extension. It still counts as read, so the list
    // of unreadable pages stays empty.
    EXPECT_EQ(result.partlyUnreadable, QStringList { "第三.xhtml" });
    EXPECT_EQ(chapterText(2, 4), QString::fromUtf8("caf\uFFFD"));
}

TEST_F(EpubParserTest, FailedImageStepKeepsTheChapterAsItWas)
{
    // The picture is in the archive, so finding it succeeds and saving it is the step that fails.
    EpubBuilder book = test::oebpsBook({ Item::item("c1", "c1.xhtml") }, { "c1" },
        { { "OEBPS/c1.xhtml", page(QString(), "<p>x<img src=\"a.png\" alt=\"A\"/></p>") } });
    book.add("OEBPS/a.png", "png");
    // A file where the image folder should be: the picture cannot be saved.
    ASSERT_TRUE(QDir().mkpath(root(QStringLiteral("epub/4"))));
    QFile blocker(root(QStringLiteral("epub/4/images")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(parse(write(book), 4), expectedChapters({ "第 1 章" }));
    // The link keeps the address written in the page, and the chapter is still written and
    // returned: a picture that cannot be saved does not cost the reader the text.
    EXPECT_EQ(chapterText(4, 1), QStringLiteral("x![A](a.png)"));
}

TEST_F(EpubParserTest, ImageNamesAndPaths)
{
    // The second group is the extension compared below. The first is the number after the
    // underscore, which is matched but not compared, since its value depends on how many names
    // were made before.
    const QRegularExpression name(QStringLiteral("^\\d{13,}_(\\d+)(\\.[a-z]+)$"));
    struct Case {
        const char* path;
        const char* extension;
    };
    // The extension is taken from the last part of the path: "dir.png/file" has none, and
    // "../.png" is a name that starts with a dot, not an extension. "#f" is cut off first, upper
    // case becomes lower, and an extension outside the kept set, like .tiff, gives .img.
    for (const Case& c :
        std::vector<Case> { { "a/B.JPEG", ".jpeg" }, { "x\\y.webp#f", ".webp" }, { "pic.tiff", ".img" },
            { "noext", ".img" }, { "dir.png/file", ".img" }, { "../.png", ".img" }, { "i.svg", ".svg" } }) {
        const QRegularExpressionMatch match = name.match(EpubPictures::uniqueImageName(QString::fromLatin1(c.path)));
        ASSERT_TRUE(match.hasMatch()) << c.path;
        EXPECT_EQ(match.captured(2), QString::fromLatin1(c.extension)) << c.path;
    }
    // Two calls in a row usually fall in the same millisecond, so the digits in front cannot keep
    // the names apart by themselves; the number after the underscore must differ.
    EXPECT_NE(EpubPictures::uniqueImageName("a.png"), EpubPictures::uniqueImageName("a.png"));
    // The space and the Chinese character are escaped as UTF-8 bytes (中 is E4 B8 AD), while
    // slashes and brackets stay as they are.
    EXPECT_EQ(EpubPictures::encodeMdPath(QStringLiteral("/home/u/kestrine/epub/1/images/1 2(中).png")),
        QStringLiteral("/home/u/kestrine/epub/1/images/1%202(%E4%B8%AD).png"));
}

TEST_F(EpubParserTest, MetadataAndCoverRules)
{
    EpubBuilder book = test::oebpsBook(
        { Item::item("cover-page", "Text/cover.xhtml"), Item::item("img", "Images/front.png", "image/png") },
        { "cover-page" }, { { "OEBPS/Text/cover.xhtml", page("Cover", "<img src=\"../Images/front.png\"/>") } },
        "<dc:title> A Tale </dc:title><dc:creator>Ann Author</dc:creator>");
    book.add("OEBPS/Images/front.png", "front");
    const QString path = write(book);
    const EpubMetaInfo info = meta(path);
    EXPECT_EQ(info.title, QStringLiteral("A Tale"));
    EXPECT_EQ(info.author, QStringLiteral("Ann Author"));
    // The page whose id holds "cover" comes before the first image, and keeps its extension.
    ASSERT_TRUE(info.coverPath.has_value());
    // The saved cover here is the page file, not a picture: it is the item with the id
    // "cover-page", and its .xhtml ending is kept.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("/kestrine/covers/\\d{13}_cover\\.xhtml$")).match(*info.coverPath).hasMatch())
        << qPrintable(*info.coverPath);
    EXPECT_TRUE(QFileInfo::exists(*info.coverPath));

    // Read again at once (the same millisecond, most of the time), the book gets covers of its own:
    // no earlier cover is replaced.
    QStringList covers { *info.coverPath };
    for (int i = 0; i < 5; ++i) {
        covers << *meta(path).coverPath;
    }
    // Six reads give six paths, and six remain after duplicates are removed just when all of them
    // differ. The count of files on disk then shows that none was written over another.
    covers.removeDuplicates();
    EXPECT_EQ(covers.size(), 6);
    EXPECT_EQ(coverFiles().size(), 6);

    struct Case {
        const char* href;
        const char* extension;
    };
    // An extension is kept in its own case when it is one to five ASCII letters or digits: .ab12e
    // passes, .abcdef is one too long. Anything else gives .jpg. In "images.d/cover" the text
    // after the last dot is "d/cover", which the slash rules out. "#x" is not cut off here, unlike
    // in uniqueImageName, so "c.png#x" also gives .jpg.
    for (const Case& c : std::vector<Case> { { "c.png", ".png" }, { "c.JPEG", ".JPEG" }, { "cover", ".jpg" },
             { "images.d/cover", ".jpg" }, { "c.abcdef", ".jpg" }, { "c.ab12e", ".ab12e" }, { "c.", ".jpg" },
             { "c.p%2Fg", ".jpg" }, { "c.\u00E9", ".jpg" }, { "c.png#x", ".jpg" } }) {
        EXPECT_EQ(LocalEpubParser::coverExtension(QString::fromUtf8(c.href)), QString::fromLatin1(c.extension))
            << c.href;
    }
}

TEST_F(EpubParserTest, CoverWithoutExtensionIsSavedAsJpg)
{
    // The cover is named through a meta element whose content is the manifest id "pic". The title
    // element has no dc: prefix and is still read, and with no creator the author is empty.
    EpubBuilder book = test::oebpsBook({ Item::item("pic", "Images/front", "image/jpeg") }, {}, {},
        "<meta name=\"cover\" content=\"pic\"/><title>Plain</title>");
    book.add("OEBPS/Images/front", "jpeg");
    const EpubMetaInfo info = meta(write(book));
    EXPECT_EQ(info.title, QStringLiteral("Plain"));
    EXPECT_EQ(info.author, QString());
    ASSERT_TRUE(info.coverPath.has_value());
    EXPECT_TRUE(info.coverPath->endsWith(QLatin1String("_cover.jpg")));
}

TEST_F(EpubParserTest, MissingTitleFallsBackToTheFileName)
{
    // The empty metadata argument replaces the default, which would give the title "Book". The
    // leading digits are part of the name and stay in the title; just the last suffix is removed.
    const QString path = write(test::oebpsBook({}, {}, {}, QString()), QStringLiteral("1700000000000_My Book.epub"));
    EXPECT_EQ(meta(path), (EpubMetaInfo { QStringLiteral("1700000000000_My Book"), QString(), std::nullopt }));
}

// A page is read in the encoding its label means to a browser; a byte that is no text in it is read
// as U+FFFD and named, the chapter kept; a page labelled with an encoding that lets nothing be read
// is left out and named.
TEST_F(EpubParserTest, ChaptersAreReadInTheirDeclaredEncodingAndAnUnreadableOneIsLeftOut)
{
    const QString german = QString::fromUtf8("<p>Gr\u00FC\u00DFe aus K\u00F6ln</p>");
    // xhtml writes a utf-8 label, so the label is changed in the text before it is encoded;
    // otherwise the page would contradict its own bytes.
    const QString utf16Page = EpubBuilder::xhtml(QStringLiteral("Zwei"), german).replace("utf-8", "UTF-16");
    QByteArray utf16("\xFF\xFE", 2);
    // utf16() gives code units in the machine's byte order, which agrees with the FF FE mark on a
    // little-endian host. size() counts code units, so the length in bytes is twice that.
    utf16.append(reinterpret_cast<const char*>(utf16Page.utf16()), utf16Page.size() * 2);
    // The bytes 0x93 and 0x94 are quotation marks to a browser, whatever the label says.
    const QString latinPage
        = EpubBuilder::xhtml(QStringLiteral("Drei"), german + QString::fromUtf8("<p>\u0093q\u0094</p>"))
              .replace("utf-8", "ISO-8859-1");
    EpubBuilder book
        = test::oebpsBook({ Item::item("ncx", "toc.ncx", "application/x-dtbncx+xml"), Item::item("a", "a.xhtml"),
                              Item::item("b", "b.xhtml"), Item::item("c", "c.xhtml"), Item::item("d", "d.xhtml"),
                              Item::item("e", "e.xhtml"), Item::item("f", "f.xhtml"), Item::item("g", "g.xhtml") },
            { "a", "b", "c", "d", "e", "f", "g" },
            { { "OEBPS/a.xhtml", page("A", "<p>a</p>") }, { "OEBPS/f.xhtml", page("F", "<p>f</p>") },
                { "OEBPS/toc.ncx", EpubBuilder::ncx({ { "Vier", "d.xhtml" } }) } });
    book.add("OEBPS/b.xhtml", utf16);
    // Each character here is below U+0100, so toLatin1 gives one byte for each and loses nothing;
    // U+0093 and U+0094 become the bytes 93 and 94 that the comparison below expects to read as
    // quotation marks.
    book.add("OEBPS/c.xhtml", latinPage.toLatin1());
    // A stray Latin-1 byte in a page that declares nothing, so is UTF-8.
    book.add("OEBPS/d.xhtml", "<html><body><p>caf\xE9</p></body></html>");
    // Labelled with an encoding a browser shows as one replacement character.
    book.add("OEBPS/e.xhtml", "<?xml version=\"1.0\" encoding=\"iso-2022-kr\"?><html><body>e</body></html>");
    // A label that names no known encoding does not cost the page: it is read all the same, and it
    // shows up in neither list of problems.
    book.add("OEBPS/g.xhtml", "<?xml version=\"1.0\" encoding=\"x-unheard-of\"?><html><body>g</body></html>");
    std::vector<std::pair<int, int>> progress;
    const EpubChapters result = parseAll(write(book), 1, {}, &progress);
    // e.xhtml is left out and the numbering closes over it, so g.xhtml, seventh in the spine, is
    // chapter 6 and its number title says 6.
    EXPECT_EQ(result.chapters, expectedChapters({ "A", "Zwei", "Drei", "Vier", "F", "第 6 章" }));
    EXPECT_EQ(result.unreadable, QStringList { "e.xhtml" });
    // A page with an entry in the table is reported by that title, "Vier", while e.xhtml, which
    // has none, is reported by its file name.
    EXPECT_EQ(result.partlyUnreadable, QStringList { "Vier" });
    EXPECT_EQ(chapterFiles(1),
        (QStringList { "chapter_001.md", "chapter_002.md", "chapter_003.md", "chapter_004.md", "chapter_005.md",
            "chapter_006.md" }));
    EXPECT_EQ(chapterText(1, 2), QString::fromUtf8("Gr\u00FC\u00DFe aus K\u00F6ln"));
    EXPECT_EQ(chapterText(1, 3), QString::fromUtf8("Gr\u00FC\u00DFe aus K\u00F6ln\n\n\u201Cq\u201D"));
    EXPECT_EQ(chapterText(1, 4), QString::fromUtf8("caf\uFFFD"));
    EXPECT_EQ(chapterText(1, 5), QStringLiteral("f"));
    EXPECT_EQ(chapterText(1, 6), QStringLiteral("g"));
    // The left-out page is counted in the progress, so the reports still reach 7 of 7.
    EXPECT_EQ(progress.back(), std::make_pair(7, 7));
}

TEST_F(EpubParserTest, TitlesComeFromTheEntryForTheChaptersOwnPath)
{
    // "customizing-package-installation.xhtml" holds "installation.xhtml"; the NCX sits in a folder
    // of its own and names the pages from there.
    EpubBuilder book = test::oebpsBook(
        { Item::item("ncx", "toc/toc.ncx", "application/x-dtbncx+xml"), Item::item("i", "Text/installation.xhtml"),
            Item::item("c", "Text/customizing-package-installation.xhtml"), Item::item("n", "Text/none.xhtml"),
            Item::item("b", "Text/broken.xhtml") },
        { "i", "c", "n", "b" },
        { { "OEBPS/Text/installation.xhtml", page("inst", "<h1>3. Installation</h1>") },
            { "OEBPS/Text/customizing-package-installation.xhtml",
                page(QString(), "<p>x</p><h2 class=\"t\">8. Customizing\n package installation</h2>") },
            { "OEBPS/Text/none.xhtml", page(QString(), "<p>no heading</p>") },
            // A heading's lines are words apart.
            { "OEBPS/Text/broken.xhtml", page(QString(), "<h1>Chapter 1<br/>The Beginning</h1>") },
            { "OEBPS/toc/toc.ncx", EpubBuilder::ncx({ { "3. Installation", "../Text/installation.xhtml" } }) } });
    EXPECT_EQ(parse(write(book)),
        expectedChapters(
            { "3. Installation", "8. Customizing package installation", "第 3 章", "Chapter 1 The Beginning" }));
}

TEST_F(EpubParserTest, ANavigationDocumentInASubfolderTitlesItsPages)
{
    // Two pages named a.xhtml in two folders; the links are written from the navigation document's
    // own folder.
    EpubBuilder book = test::oebpsBook(
        { Item::item("nav", "nav/toc.xhtml", "application/xhtml+xml", " properties=\"nav\""),
            Item::item("a", "Text/a.xhtml"), Item::item("n", "Notes/a.xhtml"), Item::item("b", "Text/b.xhtml") },
        { "a", "n", "b" },
        { { "OEBPS/nav/toc.xhtml",
              page("Contents",
                  "<nav><ol><li><a href=\"../Notes/a.xhtml\">Notes</a></li><li><a href=\"../Text/a.xhtml#s\">Alpha</a>"
                  "</li><li><a href=\"b.xhtml\">Beta</a></li></ol></nav>") },
            { "OEBPS/Text/a.xhtml", page("own a", "<p>a</p>") }, { "OEBPS/Notes/a.xhtml", page("own n", "<p>n</p>") },
            { "OEBPS/Text/b.xhtml", page("own b", "<p>b</p>") } });
    // The last link is written with the wrong folder: no page is at OEBPS/nav/b.xhtml, so its file
    // name finds the page.
    EXPECT_EQ(parse(write(book)), expectedChapters({ "Alpha", "Notes", "Beta" }));
}

TEST_F(EpubParserTest, TranslatedPagesOutOfTheReadingOrderKeepTheirOwnTitles)
{
    QString opf = EpubBuilder::opf("<dc:title>Guide</dc:title>",
        { Item::item("ncx", "toc.ncx", "application/x-dtbncx+xml"), Item::item("en", "guide/auto-pkg-test.xhtml"),
            Item::item("de", "de/guide/auto-pkg-test.xhtml"), Item::item("fr", "fr/guide/auto-pkg-test.xhtml") },
        { "en", "de", "fr" });
    // The package text is edited after it is built, to mark two spine entries as outside the
    // linear reading order. The replacement has to match the builder's markup exactly; if that
    // changed, replace would do nothing and the entries would silently stay linear.
    opf.replace("<itemref idref=\"de\"/>", "<itemref idref=\"de\" linear=\"no\"/>");
    opf.replace("<itemref idref=\"fr\"/>", "<itemref idref=\"fr\" linear=\"no\"/>");
    EpubBuilder book;
    book.withContainer("OEBPS/content.opf");
    book.addText("OEBPS/content.opf", opf);
    book.addText("OEBPS/toc.ncx",
        EpubBuilder::ncx({ { "autopkgtest: Automatic testing for packages", "guide/auto-pkg-test.xhtml" } }));
    book.addText("OEBPS/guide/auto-pkg-test.xhtml", page("autopkgtest", "<p>en</p>"));
    book.addText("OEBPS/de/guide/auto-pkg-test.xhtml", page("autopkgtest: Automatisches Testen", "<p>de</p>"));
    book.addText("OEBPS/fr/guide/auto-pkg-test.xhtml", page(QString(), "<p>fr</p>"));
    // Entries marked linear="no" still become chapters, in their spine position. The NCX names the
    // first page by its exact path, and the translations share just the file name, which is not
    // enough to take its title.
    EXPECT_EQ(parse(write(book)),
        expectedChapters(
            { "autopkgtest: Automatic testing for packages", "autopkgtest: Automatisches Testen", "第 3 章" }));
}

// The table names a file at the book's root that is no page; several pages in other folders share
// its name. Only the one in the linear reading order takes the table's title, and only when it is
// the one; the others keep their own <title>, first heading or number.
TEST_F(EpubParserTest, ATableEntryForAFileNameSeveralPagesShareTitlesOneOfThemAtMost)
{
    // One page of a case. linear set to false becomes linear="no" on its spine entry, and a null
    // title leaves the heading or number to name the page.
    struct Page {
        const char* href;
        bool linear;
        QString title;
        QString body;
    };
    struct Case {
        const char* name;
        std::vector<Page> pages;
        QStringList titles;
    };
    // The entry "getting-set-up.xhtml" resolves to the book's root, where no page lies, so the
    // file name is tried. In the first case four pages share it and one is linear, so that one
    // takes "Getting set up". In the second two are linear and in the third none is, so the entry
    // is dropped and each page names itself.
    const std::vector<Case> cases {
        { "one page in the reading order",
            { { "guide/getting-set-up.xhtml", true, QString(), "<p>en</p>" },
                { "de/guide/getting-set-up.xhtml", false, "Einrichtung", "<p>de</p>" },
                { "fr/guide/getting-set-up.xhtml", false, QString(), "<h1>Mise en place</h1>" },
                { "ja/guide/getting-set-up.xhtml", false, QString(), "<p>ja</p>" },
                { "guide/next.xhtml", true, "Next", "<p>n</p>" } },
            { "Getting set up", "Einrichtung", "Mise en place", "第 4 章", "Next" } },
        { "two pages in the reading order",
            { { "guide/getting-set-up.xhtml", true, "Own", "<p>en</p>" },
                { "old/getting-set-up.xhtml", true, QString(), "<p>old</p>" },
                { "de/guide/getting-set-up.xhtml", false, "Einrichtung", "<p>de</p>" } },
            { "Own", "第 2 章", "Einrichtung" } },
        { "no page in the reading order",
            { { "de/getting-set-up.xhtml", false, "Einrichtung", "<p>de</p>" },
                { "fr/getting-set-up.xhtml", false, QString(), "<p>fr</p>" } },
            { "Einrichtung", "第 2 章" } },
    };
    // Counts up so that each case gets its own archive name and output folder, and no chapter file
    // from an earlier case can be mistaken for a later one's.
    qint64 material = 0;
    for (const Case& c : cases) {
        QStringList manifest { Item::item("ncx", "toc.ncx", "application/x-dtbncx+xml") };
        QStringList spine;
        for (size_t i = 0; i < c.pages.size(); ++i) {
            const QString id = QStringLiteral("p%1").arg(i);
            manifest.append(Item::item(id, QString::fromLatin1(c.pages[i].href)));
            spine.append(id);
        }
        QString opf = EpubBuilder::opf("<dc:title>Guide</dc:title>", manifest, spine);
        for (size_t i = 0; i < c.pages.size(); ++i) {
            if (!c.pages[i].linear) {
                // The closing quote is part of the search text, so "p1" could not also match the
                // start of "p10". The package text is added to the book after this loop, once the
                // edits are in.
                opf.replace(QStringLiteral("<itemref idref=\"p%1\"/>").arg(i),
                    QStringLiteral("<itemref idref=\"p%1\" linear=\"no\"/>").arg(i));
            }
        }
        EpubBuilder book;
        book.withContainer("content.opf");
        book.addText("content.opf", opf);
        book.addText("toc.ncx",
            EpubBuilder::ncx({ { "Getting set up", "getting-set-up.xhtml" }, { "Next", "guide/next.xhtml" } }));
        for (const Page& p : c.pages) {
            book.addText(QString::fromLatin1(p.href), page(p.title, p.body));
        }
        ++material;
        EXPECT_EQ(parse(write(book, QStringLiteral("%1.epub").arg(material)), material), expectedChapters(c.titles))
            << c.name;
    }
}

TEST_F(EpubParserTest, ACodeSampleKeepsItsLinesAndSpaces)
{
    // The sample has what ordinary text would lose: line breaks, two leading spaces, and an em
    // element inside pre.
    EpubBuilder book = test::oebpsBook({ Item::item("a", "a.xhtml") }, { "a" },
        { { "OEBPS/a.xhtml",
            page("Q",
                "<p>Set <code class=\"literal\">QUILT_PATCHES</code> first:</p>\n"
                "<pre class=\"screen\">$ export QUILT_PATCHES=debian/patches\n$ quilt push -a\n"
                "  Applying patch <em>01-fix.diff</em>\n  Now at patch 01-fix.diff</pre>") } });
    ASSERT_EQ(parse(write(book)).size(), 1u);
    // Inline code gets single backquotes and pre becomes a fenced block. Inside the fence the em
    // leaves its text without asterisks, since Markdown would show them literally there.
    EXPECT_EQ(chapterText(1, 1),
        QStringLiteral("Set `QUILT_PATCHES` first:\n\n```\n$ export QUILT_PATCHES=debian/patches\n$ quilt push -a\n"
                       "  Applying patch 01-fix.diff\n  Now at patch 01-fix.diff\n```"));
}

// The entities a page declares are part of its text and of its own title; the rest of its internal
// subset shows nowhere.
TEST_F(EpubParserTest, EntitiesAPageDeclaresAreItsTextAndTitle)
{
    // Written out whole instead of through page(), because the entity has to be declared in the
    // page's own DOCTYPE. The same entity is used in the title and in the body, so both ways of
    // reading the page must know it.
    const QString declaring = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
        "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\" [\n<!ENTITY pub \"Harbour Press\">\n]>\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>&pub;</title></head>\n"
        "<body><p>Published by <em>&pub;</em>.</p></body></html>\n");
    EpubBuilder book = test::oebpsBook({ Item::item("a", "a.xhtml") }, { "a" }, { { "OEBPS/a.xhtml", declaring } });
    EXPECT_EQ(parse(write(book)), expectedChapters({ "Harbour Press" }));
    // The whole text is compared, so any remains of the declaration, such as the closing "]>",
    // would make this fail.
    EXPECT_EQ(chapterText(1, 1), QStringLiteral("Published by *Harbour Press*."));
}

TEST_F(EpubParserTest, UndecodableNcxGivesNoTitles)
{
    EpubBuilder book
        = test::oebpsBook({ Item::item("ncx", "toc.ncx", "application/x-dtbncx+xml"), Item::item("a", "a.xhtml") },
            { "a" }, { { "OEBPS/a.xhtml", page("A", "<p>a</p>") } });
    // The byte FF cannot occur in UTF-8. In a page such a byte is replaced and the rest kept, but
    // here the whole table is given up and reported by its path in the archive; the chapters are
    // then titled from their own pages.
    book.add("OEBPS/toc.ncx", "<ncx><text>\xFF</text></ncx>");
    const QString path = write(book);
    const EpubChapters result = parseAll(path);
    EXPECT_EQ(result.chapters, expectedChapters({ "A" }));
    EXPECT_EQ(result.unreadableToc, std::optional<QString>(QStringLiteral("OEBPS/toc.ncx")));
    EXPECT_EQ(chapterFiles(1), QStringList { "chapter_001.md" });
    // The title comes from the package file, so a broken table of contents does not affect the
    // metadata.
    EXPECT_EQ(meta(path).title, QStringLiteral("Book"));
}

TEST_F(EpubParserTest, NonZipFileGivesTheFallback)
{
    // Two suffixes show that just the last one is removed for the fallback title: "notes.txt", not
    // "notes".
    const QString path = files.filePath(QStringLiteral("notes.txt.epub"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("this is not a zip archive");
    file.close();
    EXPECT_EQ(meta(path), (EpubMetaInfo { QStringLiteral("notes.txt"), QString(), std::nullopt }));
    EXPECT_TRUE(parse(path).empty());
    // This file is never created: a missing archive gives the same fallback title as one that is
    // no zip, not an error.
    EXPECT_EQ(meta(files.filePath(QStringLiteral("absent.epub"))).title, QStringLiteral("absent"));
}

TEST_F(EpubParserTest, UndecodableContainerOrOpfGivesTheFallback)
{
    EpubBuilder badContainer;
    // The bytes C0 80 are not valid UTF-8. The package file beside this container is intact, at
    // the very place it names, so the fallback result shows that the parser does not go on to it
    // once the container cannot be read.
    badContainer.add("META-INF/container.xml", "<rootfile full-path=\"content.opf\" \xC0\x80/>");
    badContainer.addText(
        "content.opf", EpubBuilder::opf("<dc:title>T</dc:title>", { Item::item("a", "a.xhtml") }, { "a" }));
    badContainer.addText("a.xhtml", page("A", "<p>a</p>"));
    EpubBuilder badOpf;
    badOpf.add("content.opf", "<dc:title>T\xFF</dc:title>");
    // The builders are held by pointer so that both pairs have the same type and the loop uses the
    // books made above without copying them.
    for (const auto& [book, name] :
        { std::pair { &badContainer, "container.epub" }, std::pair { &badOpf, "opf.epub" } }) {
        const QString path = write(*book, QString::fromLatin1(name));
        // Expects "container" and "opf", the names of the files. Getting "T" would mean that the
        // package file had been read after all.
        EXPECT_EQ(meta(path).title, QFileInfo(path).completeBaseName()) << name;
        EXPECT_TRUE(parse(path).empty()) << name;
    }
}
