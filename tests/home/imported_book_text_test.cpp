// A book imported through the material centre and read in the book reader: a chapter whose text
// cannot be read, and one kept with a byte that is no text, are named where the import reports, and a
// code sample reads as code.
#include "home/book_reader_fixture.h"

#include "books/epub_builder.h"
#include "core/persistence/app_database.h"
#include "features/books/presentation/import_material_dialog.h"
#include "features/home/presentation/material_center_tab.h"
#include "shared/markdown/markdown_view.h"
#include "support/zip_builder.h"

#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// A book of four pages: a code sample, a page with a stray byte, a page labelled with an encoding
// that lets nothing be read, and a last page.
QByteArray bookWithCodeAndAnUnreadablePage()
{
    const auto text = [](const QString& value) { return value.toUtf8(); };
    return buildZip({
        { s("mimetype"), "application/epub+zip" },
        { s("META-INF/container.xml"),
            "<container><rootfiles><rootfile full-path=\"content.opf\"/></rootfiles></container>" },
        { s("content.opf"),
            text(EpubBuilder::opf(s("<dc:title>Packaging</dc:title>"),
                { EpubBuilder::item(s("a"), s("a.xhtml")), EpubBuilder::item(s("b"), s("b.xhtml")),
                    EpubBuilder::item(s("k"), s("k.xhtml")), EpubBuilder::item(s("c"), s("c.xhtml")) },
                { s("a"), s("b"), s("k"), s("c") })) },
        { s("a.xhtml"),
            text(EpubBuilder::xhtml(s("Patches"),
                s("<p>Set the <span>patch</span> folder:</p><pre>$ export QUILT_PATCHES=debian/patches\n"
                  "$ quilt push\n  Applying patch 01-fix.diff</pre>"))) },
        { s("b.xhtml"), "<html><body><p>caf\xE9</p></body></html>" },
        { s("k.xhtml"), "<?xml version=\"1.0\" encoding=\"ISO-2022-KR\"?><html><body><p>k</p></body></html>" },
        { s("c.xhtml"), text(EpubBuilder::xhtml(s("Last"), s("<p>c</p>"))) },
    });
}

class ImportedBookTextTest : public BookReaderTest {
protected:
    QTextDocument* chapterDocument()
    {
        auto* view = harness->app().findChild<MarkdownView*>(s("bookChapterText"));
        return view ? view->document() : nullptr;
    }
    // The block of the chapter's document that reads `line`.
    std::optional<QTextBlock> blockReading(const QString& line)
    {
        for (QTextBlock block = chapterDocument()->begin(); block.isValid(); block = block.next()) {
            if (block.text() == line) {
                return block;
            }
        }
        return std::nullopt;
    }
};

} // namespace

TEST_F(ImportedBookTextTest, TheImportNamesAChapterItLeftOutAndTheReaderShowsCodeAsCode)
{
    start();
    harness->router().go(s("/home"));
    harness->settle();
    ASSERT_TRUE(waitUntil([this] { return centre() != nullptr; }));
    centre()->importButton()->click();
    ASSERT_TRUE(waitUntil([this] { return HomeTest::dialog() != nullptr; }));
    selector->answers.push_back({ writeFile(s("Packaging.epub"), bookWithCodeAndAnUnreadablePage()), false });
    await(HomeTest::dialog()->pickFile());
    await(HomeTest::dialog()->save());
    ASSERT_TRUE(waitUntil([this] { return harness->app().overlays()->modalCount() == 0; }));
    ASSERT_TRUE(waitUntil([this] { return !snackBar().isEmpty(); }));
    EXPECT_EQ(snackBar(),
        s("素材导入成功；1 个章节的文字无法识别，已跳过：「k.xhtml」；1 个章节中有无法识别的文字，已显示为“\uFFFD”："
          "「b.xhtml」"));

    const auto stored = await(db().select<UserMaterialsTable>());
    ASSERT_EQ(stored.size(), 1u);
    const auto chapters = await(db().select<LocalEpubChaptersTable>());
    ASSERT_EQ(chapters.size(), 3u);
    EXPECT_EQ(chapters[1].title, s("第 2 章"));
    EXPECT_EQ(chapters[2].title, s("Last"));

    openLocalReader(stored[0].id);
    ASSERT_TRUE(waitUntil([this] { return chapterDocument() && blockReading(s("$ quilt push")).has_value(); }));
    EXPECT_TRUE(blockReading(s("Set the patch folder:")).has_value());
    // One line of code per block, its spaces kept, in a fixed-pitch font.
    for (const QString& line :
        { s("$ export QUILT_PATCHES=debian/patches"), s("$ quilt push"), s("  Applying patch 01-fix.diff") }) {
        const std::optional<QTextBlock> block = blockReading(line);
        ASSERT_TRUE(block.has_value()) << qPrintable(line);
        EXPECT_TRUE(block->charFormat().fontFixedPitch() || block->begin().fragment().charFormat().fontFixedPitch())
            << qPrintable(line);
    }
}

TEST(ImportMaterialDialogRules, UnreadableChaptersAreNamedUpToThree)
{
    EXPECT_EQ(ImportMaterialDialog::unreadableNote({}), QString());
    EXPECT_EQ(ImportMaterialDialog::unreadableNote({ s("Zwei") }), s("1 个章节的文字无法识别，已跳过：「Zwei」"));
    EXPECT_EQ(ImportMaterialDialog::unreadableNote({ s("a"), s("b"), s("c"), s("d") }),
        s("4 个章节的文字无法识别，已跳过：「a」「b」「c」等"));
    EXPECT_EQ(ImportMaterialDialog::unreadableNote({}, s("OEBPS/toc.ncx")),
        s("目录「OEBPS/toc.ncx」的文字无法识别，各章标题取自章节本身"));
    EXPECT_EQ(ImportMaterialDialog::unreadableNote({ s("Zwei") }, s("toc.ncx")),
        s("目录「toc.ncx」的文字无法识别，各章标题取自章节本身；1 个章节的文字无法识别，已跳过：「Zwei」"));
    EXPECT_EQ(ImportMaterialDialog::unreadableNote({}, std::nullopt, { s("a"), s("b"), s("c"), s("d") }),
        s("4 个章节中有无法识别的文字，已显示为“\uFFFD”：「a」「b」「c」等"));
}
