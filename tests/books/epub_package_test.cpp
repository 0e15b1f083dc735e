#include "books/epub_fixture.h"
#include "core/html/html_document.h"
#include "features/books/data/epub_encodings.h"
#include "features/books/data/epub_package.h"
#include "features/books/data/epub_paths.h"
#include "features/books/data/epub_table_of_contents.h"

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

class EpubPageTitleTest : public test::EpubTest { };

} // namespace

TEST(EpubPackage, PathRoutines)
{
    EXPECT_EQ(EpubPaths::hrefPath(QStringLiteral("Text\\ch%201.xhtml#sec")), QStringLiteral("Text/ch 1.xhtml"));
    EXPECT_EQ(EpubPaths::hrefPath(QStringLiteral("bad%zz.xhtml")), QStringLiteral("bad%zz.xhtml"));
    EXPECT_EQ(EpubPaths::hrefPath(QStringLiteral("../a/C%20d.html#x")), QStringLiteral("../a/C d.html"));
    EXPECT_EQ(EpubPaths::hrefPath(QStringLiteral("a%2Fb.html")), std::nullopt);
    EXPECT_EQ(EpubPaths::resolveHref(QStringLiteral("OEBPS/Text"), QStringLiteral("../Images/./p%201.PNG")),
        QStringLiteral("OEBPS/Images/p 1.PNG"));
    EXPECT_EQ(EpubPaths::resolveHref(QString(), QStringLiteral("a//b")), QStringLiteral("a/b"));
    // A path that climbs above the root of the book names nothing, not the file at the root.
    EXPECT_EQ(EpubPaths::resolveHref(QString(), QStringLiteral("../../a//b")), std::nullopt);
    EXPECT_EQ(EpubPackage::folderOf(QStringLiteral("content.opf")), QString());
    EXPECT_EQ(EpubPackage::folderOf(QStringLiteral("OEBPS/x/content.opf")), QStringLiteral("OEBPS/x"));
    EXPECT_EQ(EpubPackage::extractTitleFromFileName(QStringLiteral("/b/1700_novel.part.epub")),
        QStringLiteral("1700_novel.part"));
    EXPECT_EQ(EpubPackage::extractTitleFromFileName(QStringLiteral("/b/")), QStringLiteral("未命名书籍"));
}

TEST(EpubPackage, MetadataAndSpine)
{
    const QString opf = QStringLiteral(
        "<metadata><DC:Title id=\"t\">  The Book </DC:Title><dc:creator></dc:creator></metadata>"
        "<manifest><item id=\"a\" href=\"a.xhtml\" media-type=\"application/xhtml+xml\"/>"
        "<item href=\"b.xhtml\" id=\"b\"/><item id=\"a\" href=\"a2.xhtml\"/><item href=\"none.xhtml\"/></manifest>"
        "<SPINE toc=\"ncx\"><itemref idref=\"b\"/><itemref linear=\"no\" idref=\"a\"/><itemref idref=\"b\"/>"
        "<itemref/></SPINE>");
    EXPECT_EQ(EpubPackage::extractMetaFromOpf(opf, QStringLiteral("dc:title")), QStringLiteral("The Book"));
    // Present but empty counts as found.
    EXPECT_EQ(EpubPackage::extractMetaFromOpf(opf, QStringLiteral("dc:creator")), QString(""));
    EXPECT_EQ(EpubPackage::extractMetaFromOpf(opf, QStringLiteral("creatorx")), std::nullopt);
    EXPECT_EQ(EpubPackage::extractSpineItems(opf),
        (std::vector<EpubSpineItem> {
            { QStringLiteral("b"), true }, { QStringLiteral("a"), false }, { QStringLiteral("b"), true } }));
    const EpubManifest manifest = EpubPackage::extractManifest(opf);
    ASSERT_EQ(manifest.entries().size(), 2u);
    // A repeated id keeps its first place and takes the later values.
    EXPECT_EQ(manifest.entries()[0].first, QStringLiteral("a"));
    EXPECT_EQ(manifest.entries()[0].second.href, QStringLiteral("a2.xhtml"));
    EXPECT_EQ(manifest.find(QStringLiteral("b"))->mediaType, QString());
}

TEST(EpubPackage, CoverRulesInOrder)
{
    const auto manifest = [](const QString& items, const QString& meta = QString()) {
        return meta + QStringLiteral("<manifest>") + items + QStringLiteral("</manifest>");
    };
    const QString svg = QStringLiteral("<item id=\"s\" href=\"s.svg\" media-type=\"image/svg+xml\"/>");
    const QString png = QStringLiteral("<item id=\"p\" href=\"p.png\" media-type=\"image/png\"/>");
    const QString page
        = QStringLiteral("<item id=\"Cover-Page\" href=\"cover.xhtml\" media-type=\"application/xhtml+xml\"/>");
    const QString prop
        = QStringLiteral("<item id=\"q\" href=\"q.jpg\" media-type=\"image/jpeg\" properties=\"x cover-image\"/>");
    const QString meta = QStringLiteral("<meta name=\"cover\" content=\"p\"/>");
    struct Case {
        QString opf;
        QString href;
    };
    const std::vector<Case> cases = {
        { manifest(page + prop + png, meta), "p.png" },
        { manifest(page + png + prop), "q.jpg" },
        { manifest(svg + page + png), "cover.xhtml" },
        { manifest(svg + png), "p.png" },
        { manifest(png + png, QStringLiteral("<meta name=\"cover\" content=\"missing\"/>")), "p.png" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EpubPackage::chooseCoverItem(c.opf).value_or(EpubManifestItem {}).href, c.href) << qPrintable(c.opf);
    }
    EXPECT_FALSE(EpubPackage::chooseCoverItem(manifest(svg)).has_value());
}

TEST(EpubPackage, NcxAndNavTables)
{
    const EpubToc ncx = EpubTableOfContents::parseNcxToc(QStringLiteral(
        "<navMap><navPoint id=\"a\"><navLabel><text> A </text></navLabel><content src=\"Text/a.xhtml\"/>"
        "<navPoint id=\"a1\"><navLabel><text>A.1</text></navLabel><content src=\"Text/a.xhtml#s1\"/></navPoint>"
        "</navPoint><NAVPOINT><navLabel><text></text></navLabel><content src=\"Text/empty.xhtml\"/></NAVPOINT>"
        "<navPoint><navLabel><text>C</text></navLabel><content src=\"Text/c%20d.xhtml\"/></navPoint></navMap>"));
    ASSERT_EQ(ncx.entries().size(), 2u);
    // The nested point points into the same file: the file keeps its first label.
    EXPECT_EQ(ncx.entries()[0], (std::pair<QString, QString> { "Text/a.xhtml", "A" }));
    EXPECT_EQ(ncx.entries()[1], (std::pair<QString, QString> { "Text/c d.xhtml", "C" }));

    const EpubToc nav = EpubTableOfContents::parseNavToc(QStringLiteral(
        "<nav epub:type=\"toc\"><ol><li><A class=\"x\" HREF=\"ch1.xhtml\"><span>One</span>\n</A></li></ol></nav>"
        "<nav epub:type=\"landmarks\"><a href=\"cover.xhtml\">Cover</a><a href=\"x.xhtml\"> </a></nav>"));
    // Every link of the document counts, matched without regard to case; a blank label is left out.
    ASSERT_EQ(nav.entries().size(), 2u);
    EXPECT_EQ(nav.entries()[0], (std::pair<QString, QString> { "ch1.xhtml", "One" }));
    EXPECT_EQ(nav.entries()[1], (std::pair<QString, QString> { "cover.xhtml", "Cover" }));
}

TEST(EpubPackage, TitleLookupRules)
{
    // Keys as the table gives them: paths in the archive.
    EpubToc toc;
    toc.set(QStringLiteral("OEBPS/Text/ch1.xhtml"), QStringLiteral("By path"));
    toc.set(QStringLiteral("other/ch2.xhtml"), QStringLiteral("By name"));
    toc.set(QStringLiteral("OEBPS/Text/installation.xhtml"), QStringLiteral("3. Installation"));
    toc.set(QStringLiteral("OEBPS/guide/x.xhtml"), QStringLiteral("English"));
    const EpubPages pages { QStringLiteral("OEBPS/Text/ch1.xhtml"), QStringLiteral("OEBPS/Text/ch2.xhtml"),
        QStringLiteral("OEBPS/Text/installation.xhtml"), QStringLiteral("OEBPS/Text/customizing-installation.xhtml"),
        QStringLiteral("OEBPS/guide/x.xhtml"), QStringLiteral("OEBPS/de/guide/x.xhtml"),
        QStringLiteral("OEBPS/ch14.xhtml") };
    struct Case {
        const char* entry;
        std::optional<QString> title;
    };
    const std::vector<Case> cases = {
        { "OEBPS/Text/ch1.xhtml", QStringLiteral("By path") },
        // No page of the book is at other/ch2.xhtml: the table has wrong folders, the name decides.
        { "OEBPS/Text/ch2.xhtml", QStringLiteral("By name") },
        { "OEBPS/Text/installation.xhtml", QStringLiteral("3. Installation") },
        // Never a part of another page's name, nor the title of another page with the same name.
        { "OEBPS/Text/customizing-installation.xhtml", std::nullopt },
        { "OEBPS/de/guide/x.xhtml", std::nullopt },
        { "OEBPS/ch14.xhtml", std::nullopt },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EpubTableOfContents::lookupTitle(toc, QString::fromLatin1(c.entry), pages), c.title) << c.entry;
    }
    EXPECT_EQ(EpubTableOfContents::lookupTitle(EpubToc {}, QStringLiteral("a"), {}), std::nullopt);
}

// A page's own title is read from its tree as a browser reads it: its first title element of HTML,
// its text decoded and trimmed, whichever way the page was parsed. Each page is a book's one chapter,
// which has no table of contents and no heading: its title is the page's, else "第 1 章".
TEST_F(EpubPageTitleTest, APageTitleIsTheTextOfItsFirstTitleElement)
{
    struct Case {
        const char* name;
        QByteArray page;
        QString title;
    };
    const QByteArray xhtml("<?xml version=\"1.0\" encoding=\"utf-8\"?><html xmlns=\"http://www.w3.org/1999/xhtml\">");
    const QString none = QStringLiteral("第 1 章");
    const std::vector<Case> cases {
        // An HTML parser reads a title's content as text, markup and all, as a browser's tab shows it;
        // read as XML the page is read so too, as it reads to the HTML parser.
        { "markup in a title, well formed", xhtml + "<head><title>\n <b>Bold</b> t </title></head><body/></html>",
            QStringLiteral("<b>Bold</b> t") },
        { "references", xhtml + "<head><title>&lt;vector&gt; &amp;&#160;more</title></head><body/></html>",
            QString::fromUtf8("<vector> &\u00A0more") },
        { "markup in a title, not well formed", "<TITLE lang=en>\n <b>Bold</b> t </TITLE><p>x",
            QStringLiteral("<b>Bold</b> t") },
        { "the first of two", xhtml + "<head><title>One</title></head><body><title>Two</title></body></html>",
            QStringLiteral("One") },
        { "an SVG title is no page title",
            xhtml + "<head/><body><svg xmlns=\"http://www.w3.org/2000/svg\"><title>Drawing</title></svg></body></html>",
            none },
        { "none", "<p>none</p>", none },
    };
    for (const Case& c : cases) {
        test::EpubBuilder book
            = test::oebpsBook({ test::EpubBuilder::item(QStringLiteral("c1"), QStringLiteral("c1.xhtml")) },
                { QStringLiteral("c1") }, {});
        book.add(QStringLiteral("OEBPS/c1.xhtml"), c.page);
        const std::vector<EpubChapter> chapters = parse(write(book));
        ASSERT_EQ(chapters.size(), 1u) << c.name;
        EXPECT_EQ(chapters.front().title.toStdString(), c.title.toStdString()) << c.name;
    }
}

TEST(EpubPackage, TablePathsAreResolvedAgainstTheTablesFolder)
{
    struct Case {
        const char* folder;
        const char* href;
        const char* path;
    };
    for (const Case& c : std::vector<Case> { { "OEBPS", "Text/a.xhtml#s1", "OEBPS/Text/a.xhtml" },
             { "OEBPS/nav", "../Text/c%20d.xhtml", "OEBPS/Text/c d.xhtml" }, { "", "./a.xhtml", "a.xhtml" },
             { "OEBPS/toc", "/OEBPS/a.xhtml", "OEBPS/a.xhtml" }, { "OEBPS", "#part2", "" },
             // Each name is decoded once, as UTF-8; a name whose "%" starts no escape is kept as written.
             { "OEBPS", "Text/%E7%AB%A0%20%C3%A9.xhtml", "OEBPS/Text/章 é.xhtml" },
             { "OEBPS", "a%20b/100%.xhtml", "OEBPS/a b/100%.xhtml" }, { "", "a%2520b.xhtml", "a%20b.xhtml" },
             { "", "%FF.xhtml", "%FF.xhtml" },
             // Escaped dots are dots, but nothing climbs out of the book, and an escaped "/" is no
             // folder: a name that holds one names no file of the book.
             { "OEBPS/Text", "%2E%2E/Images/p.png", "OEBPS/Images/p.png" }, { "OEBPS", "%2e%2e/%2e%2e/x.xhtml", "" },
             { "OEBPS", "../../x.xhtml", "" }, { "OEBPS", "..%2F..%2Fx.xhtml", "" }, { "OEBPS", "a%2Fb.xhtml", "" } }) {
        EXPECT_EQ(EpubPaths::resolveHref(QString::fromLatin1(c.folder), QString::fromLatin1(c.href)).value_or(""),
            QString::fromUtf8(c.path))
            << c.folder << " " << c.href;
    }
    const EpubToc nav = EpubTableOfContents::parseNavToc(
        QStringLiteral("<nav><a href=\"../Text/a.xhtml\">A</a><a href=\"#top\">Top</a></nav>"),
        QStringLiteral("OEBPS/nav"));
    ASSERT_EQ(nav.entries().size(), 1u);
    EXPECT_EQ(nav.entries()[0], (std::pair<QString, QString> { "OEBPS/Text/a.xhtml", "A" }));
}

TEST(EpubPackage, TextIsReadInItsDeclaredEncoding)
{
    const QString cafe = QString::fromUtf8("caf\u00E9 \u4E2D");
    const QString declared16 = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><p>") + cafe;
    QByteArray utf16le(reinterpret_cast<const char*>(declared16.utf16()), declared16.size() * 2);
    QByteArray utf16be;
    for (qsizetype i = 0; i < utf16le.size(); i += 2) {
        utf16be.append(utf16le.at(i + 1)).append(utf16le.at(i));
    }
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> text;
        bool utf8;
    };
    const std::vector<Case> cases {
        { "UTF-8 without a declaration", QString(QStringLiteral("<p>") + cafe).toUtf8(), "<p>" + cafe, true },
        { "UTF-16 LE with a mark", QByteArray("\xFF\xFE", 2) + utf16le, declared16, false },
        { "UTF-16 BE with a mark", QByteArray("\xFE\xFF", 2) + utf16be, declared16, false },
        { "UTF-16 LE told by its first bytes", utf16le, declared16, false },
        { "UTF-16 BE told by its first bytes", utf16be, declared16, false },
        { "Latin-1 declared", "<?xml version='1.0' encoding='ISO-8859-1'?><p>caf\xE9</p>",
            QString::fromUtf8("<?xml version='1.0' encoding='ISO-8859-1'?><p>caf\u00E9</p>"), false },
        { "Windows-1252 declared", "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\x93q\x94",
            QString::fromUtf8("<?xml version=\"1.0\" encoding=\"windows-1252\"?>\u201Cq\u201D"), false },
        { "UTF-8 declared, not UTF-8", "<?xml version=\"1.0\" encoding=\"utf-8\"?>caf\xE9", std::nullopt, true },
        { "UTF-16 declared in ASCII bytes", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><p>a</p>",
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?><p>a</p>"), true },
        { "no declaration, not UTF-8", "<p>caf\xE9</p>", std::nullopt, true },
        { "odd UTF-16", QByteArray("\xFF\xFE<\x00p", 5), std::nullopt, false },
    };
    for (const Case& c : cases) {
        bool utf8 = !c.utf8;
        EXPECT_EQ(EpubEncodings::decodeDeclared(c.bytes, &utf8), c.text) << c.name;
        EXPECT_EQ(utf8, c.utf8) << c.name;
    }
}

// A page is read as a reading system reads it: a byte that is no text in its encoding is one U+FFFD,
// and the rest of the page stays; only a label that lets nothing be read leaves nothing.
TEST(EpubPackage, APageKeepsItsTextAroundAStrayByte)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        std::optional<QString> text;
        bool replaced;
        // Whether the bytes are parsed as they are.
        bool asTheyAre;
    };
    const std::vector<Case> cases {
        { "UTF-8", "<p>caf\xC3\xA9</p>", QString::fromUtf8("<p>caf\u00E9</p>"), false, true },
        { "a stray byte in UTF-8", "<p>caf\xE9</p>", QString::fromUtf8("<p>caf\uFFFD</p>"), true, false },
        // The mark stays a character, as a strict decoder keeps it.
        { "a stray byte after a mark", "\xEF\xBB\xBF<p>\xFF</p>", QChar(0xFEFF) + QString::fromUtf8("<p>\uFFFD</p>"),
            true, false },
        { "a stray byte in GBK", "<?xml version=\"1.0\" encoding=\"gbk\"?><p>\xC4\xE3\xFF</p>",
            QString::fromUtf8("<?xml version=\"1.0\" encoding=\"gbk\"?><p>\u4F60\uFFFD</p>"), true, false },
        { "a byte left over in UTF-16", QByteArray("\xFF\xFE<\x00p", 5), QString::fromUtf8("<\uFFFD"), true, false },
        { "a byte left over in UTF-32", QByteArray("\xFF\xFE\x00\x00<\x00\x00\x00p", 9), QString::fromUtf8("<\uFFFD"),
            true, false },
        // Found by fuzzing: units past U+10FFFF and surrogates are no characters.
        { "units of UTF-32 that are no characters",
            QByteArray("\xFF\xFE\x00\x00<\x00\x00\x00\x00\x00\x11\x00\x00\xD8\x00\x00\x00\xF6\x01\x00", 20),
            QString::fromUtf8("<\uFFFD\uFFFD\U0001F600"), true, false },
        { "the replacement encoding", "<?xml version=\"1.0\" encoding=\"hz-gb-2312\"?><p>a</p>", std::nullopt, false,
            false },
    };
    for (const Case& c : cases) {
        const std::optional<EpubPageText> page = EpubEncodings::decodePage(c.bytes);
        ASSERT_EQ(page.has_value(), c.text.has_value()) << c.name;
        if (!page) {
            continue;
        }
        EXPECT_EQ(page->utf8.toStdString(), c.text->toUtf8().toStdString()) << c.name;
        EXPECT_EQ(page->replaced, c.replaced) << c.name;
        bool asTheyAre = false;
        bool replaced = false;
        EpubEncodings::decodeDeclared(c.bytes, &asTheyAre, &replaced);
        EXPECT_EQ(asTheyAre, c.asTheyAre) << c.name;
        // Read strictly (the package's own texts), such a text cannot be read at all.
        EXPECT_EQ(EpubEncodings::decodeDeclared(c.bytes).has_value(), !c.replaced) << c.name;
    }
}

// A declared label means what it means to a browser (the Encoding Standard's table), whatever the
// name once meant: Latin-1 and ASCII are windows-1252, GB2312 is GBK, and a label of an encoding that
// lets one text read as another makes the text unreadable.
TEST(EpubPackage, ADeclaredLabelIsReadAsABrowserReadsIt)
{
    struct Case {
        const char* label;
        QByteArray body;
        std::optional<QString> text;
    };
    const QString quotes = QString::fromUtf8("\u201CYes,\u201D it\u2019s done\u2026");
    const QByteArray quoteBytes("\x93Yes,\x94 it\x92s done\x85");
    const std::vector<Case> cases {
        { "ISO-8859-1", quoteBytes, quotes },
        { "latin1", quoteBytes, quotes },
        { "us-ascii", quoteBytes, quotes },
        { "ascii", quoteBytes, quotes },
        { "iso_8859-1:1987", quoteBytes, quotes },
        { " Windows-1252 ", quoteBytes, quotes },
        { "cp1252", QByteArray("\x80\x81\x8D\x8F\x90\x9D\x9F"),
            QString::fromUtf8("\u20AC\u0081\u008D\u008F\u0090\u009D\u0178") },
        { "gb2312", QByteArray("\xC4\xE3\xBA\xC3\xE9\x46"), QString::fromUtf8("\u4F60\u597D\u9555") },
        { "GBK", QByteArray("\xE9\x46"), QString::fromUtf8("\u9555") },
        { "chinese", QByteArray("\xC4\xE3"), QString::fromUtf8("\u4F60") },
        { "gb18030", QByteArray("\x81\x30\x81\x30"), QString::fromUtf8("\u0080") },
        { "big5", QByteArray("\xA4\x40\x87\x40"), QString::fromUtf8("\u4E00\u43F0") },
        { "shift_jis", QByteArray("\x82\xA0\x87\x90"), QString::fromUtf8("\u3042\u2252") },
        { "sjis", QByteArray("\x82\xA0"), QString::fromUtf8("\u3042") },
        { "euc-jp", QByteArray("\xA4\xA2"), QString::fromUtf8("\u3042") },
        { "iso-2022-jp", QByteArray("\x1B$B$\"\x1B(Bx"), QString::fromUtf8("\u3042x") },
        { "euc-kr", QByteArray("\xB0\xA1\x81\x41"), QString::fromUtf8("\uAC00\uAC02") },
        { "koi8-r", QByteArray("\xC1"), QString::fromUtf8("\u0430") },
        { "ibm866", QByteArray("\x80"), QString::fromUtf8("\u0410") },
        { "latin2", QByteArray("\xB1"), QString::fromUtf8("\u0105") },
        { "greek", QByteArray("\xE1"), QString::fromUtf8("\u03B1") },
        { "hebrew", QByteArray("\xE0"), QString::fromUtf8("\u05D0") },
        { "logical", QByteArray("\xE0"), QString::fromUtf8("\u05D0") },
        { "iso-8859-9", QByteArray("\xFD"), QString::fromUtf8("\u0131") },
        { "iso-8859-16", QByteArray("\xAA\xE9"), QString::fromUtf8("\u0218\u00E9") },
        { "tis-620", QByteArray("\xA1"), QString::fromUtf8("\u0E01") },
        { "windows-1251", QByteArray("\xC0"), QString::fromUtf8("\u0410") },
        { "mac", QByteArray("\x80"), QString::fromUtf8("\u00C4") },
        { "x-mac-cyrillic", QByteArray("\x80"), QString::fromUtf8("\u0410") },
        { "x-user-defined", QByteArray("a\x80\xFF"), QString::fromUtf8("a\uF780\uF7FF") },
        { "iso-2022-kr", QByteArray("a"), std::nullopt },
        { "hz-gb-2312", QByteArray("a"), std::nullopt },
        { "csiso2022kr", QByteArray("a"), std::nullopt },
        { "replacement", QByteArray("a"), std::nullopt },
        // A UTF-16 label in ASCII bytes, and a label that names nothing: the bytes are UTF-8.
        { "utf-16", QByteArray("caf\xC3\xA9"), QString::fromUtf8("caf\u00E9") },
        { "x-unheard-of", QByteArray("caf\xC3\xA9"), QString::fromUtf8("caf\u00E9") },
    };
    for (const Case& c : cases) {
        const QByteArray declaration = QByteArray("<?xml version=\"1.0\" encoding=\"") + c.label + "\"?>";
        const std::optional<QString> text = EpubEncodings::decodeDeclared(declaration + c.body);
        const auto shown = [](const std::optional<QString>& value) {
            return value ? value->toStdString() : std::string("(unreadable)");
        };
        EXPECT_EQ(shown(text), shown(c.text ? QString::fromLatin1(declaration) + *c.text : std::optional<QString>()))
            << c.label;
    }
}
