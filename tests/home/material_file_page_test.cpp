// A material made from a PDF or a text file opens from its own copy, and a file no screen opens is
// not imported at all.
#include "home/home_fixture.h"

#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "core/navigation/locations.h"
#include "core/persistence/tables/material_tables.h"
#include "features/books/books_providers.h"
#include "features/books/data/material_local_service.h"
#include "features/books/presentation/book_chapter_view.h"
#include "features/books/presentation/import_material_dialog.h"
#include "features/books/presentation/import_material_parts.h"
#include "features/books/presentation/material_file_page.h"
#include "features/books/presentation/material_web_view_page.h"
#include "features/home/presentation/material_center_tab.h"
#include "shared/markdown/markdown_slice_builder.h"
#include "shared/markdown/markdown_view.h"
#include "shared/pdf/pdf_viewer.h"
#include "shared/widgets/overlay_host.h"
#include "support/pdf_pages.h"
#include "support/utf8.h"

#include <QDir>
#include <QFile>
#include <QPushButton>

#include <algorithm>
#include <variant>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Takes a file through the import dialog and then opens the stored material through the router,
// checking which view shows it or which message the learner reads. importFile() queues the file
// for the picker, saves, and hands back either the newest stored material or the refusal text, so
// a test checks which of the two it holds before reading it. open() pushes that material's
// location and waits for its page to finish loading. Tests call start() before either helper,
// since both work on the running app.
class MaterialFilePageTest : public HomeTest {
protected:
    // The file imported through the import dialog as a book (or an article); the dialog's error line
    // when it was refused.
    std::variant<LearningMaterial, QString> importFile(const QString& name, const QByteArray& bytes, bool article)
    {
        // Going home first lets a test import several times in a row, whatever page the last round
        // left open.
        harness->router().go(s("/home"));
        harness->settle();
        EXPECT_TRUE(waitUntil([this] { return centre() != nullptr; }));
        centre()->importButton()->click();
        EXPECT_TRUE(waitUntil([this] { return dialog() != nullptr; }));
        ImportMaterialDialog* d = dialog();
        if (article) {
            d->articleSegment()->click();
        }
        // The answer has to be queued before pickFile() runs, because the picker takes its file
        // from this list.
        selector->answers.push_back({ writeFile(name, bytes), false });
        await(d->pickFile());
        await(d->save());
        // The pointer comparison comes first so that d is read only while it is still the open
        // dialog; a finished import may have closed it.
        if (dialog() == d && !d->errorText().isEmpty()) {
            const QString error = d->errorText();
            // A refused dialog stays open, so it is closed here and the next import starts from a
            // fresh one.
            d->closeButton()->click();
            return error;
        }
        // The material imported last.
        const auto materials = await(materialStore()->loadLocalMaterials());
        // EXPECT rather than ASSERT, since a failing ASSERT returns nothing and this method has to
        // return a value; the empty list is then handled at the return.
        EXPECT_FALSE(materials.empty());
        // The highest id counts as the newest, so earlier imports in the same test don't get in
        // the way.
        const auto newest = std::max_element(materials.begin(), materials.end(),
            [](const LearningMaterial& a, const LearningMaterial& b) { return a.id < b.id; });
        return newest == materials.end() ? LearningMaterial {} : *newest;
    }
    std::shared_ptr<MaterialLocalService> materialStore()
    {
        return container().read(materialLocalServiceProvider(learnerKeyOf(container())));
    }
    // The page the material's card opens.
    MaterialFilePage* open(const LearningMaterial& material)
    {
        harness->router().push(locations::materialView(material.id), material);
        // The wait's result is dropped: on a timeout the lookup below may give null or a page
        // still loading, so callers check the pointer themselves.
        waitUntil([this] {
            MaterialFilePage* page = harness->app().findChild<MaterialFilePage*>();
            return page && !page->isLoading();
        });
        return harness->app().findChild<MaterialFilePage*>();
    }
};

} // namespace

TEST_F(MaterialFilePageTest, APdfImportedAsABookOrAnArticleOpensInThePdfView)
{
    start();
    // The first round imports Guide.PDF as a book, which also covers an upper-case extension, and
    // expects type PDF; the second imports Paper.pdf as an article and expects ARTICLE. Both must
    // end in the same viewer.
    for (const bool article : { false, true }) {
        const auto imported = importFile(article ? s("Paper.pdf") : s("Guide.PDF"), pdfOfPages(2), article);
        ASSERT_TRUE(std::holds_alternative<LearningMaterial>(imported)) << std::get<QString>(imported).toStdString();
        const LearningMaterial material = std::get<LearningMaterial>(imported);
        EXPECT_EQ(material.type, article ? s("ARTICLE") : s("PDF"));
        MaterialFilePage* page = open(material);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(harness->app().findChild<MaterialWebViewPage*>(), nullptr);
        ASSERT_NE(page->pdfView(), nullptr) << page->message().toStdString();
        ASSERT_TRUE(waitUntil([page] { return page->pdfView()->status() == PdfViewer::Status::Ready; }));
        EXPECT_EQ(page->pdfView()->pageCount(), 2);
        harness->router().pop();
        // The old page has to be gone before the next round, or open() could find it instead of
        // the new one.
        ASSERT_TRUE(waitUntil([this] { return harness->app().findChild<MaterialFilePage*>() == nullptr; }));
    }
}

TEST_F(MaterialFilePageTest, ATextFileOpensAsItsTextInTheReadingView)
{
    start();
    // The bytes 92, 93 and 94 are Windows-1252 quotation marks and not valid UTF-8 here, so the
    // text reads correctly only if the encoding is recognised. The first line would be lost or
    // restyled if it were taken as HTML or a heading.
    const QByteArray text("#include <stdio.h>\n\nA poem, line one,\nline two.\n\nIt\x92s \x93quoted\x94.");
    const auto imported = importFile(s("Notes.txt"), text, false);
    ASSERT_TRUE(std::holds_alternative<LearningMaterial>(imported)) << std::get<QString>(imported).toStdString();
    MaterialFilePage* page = open(std::get<LearningMaterial>(imported));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->textView(), nullptr) << page->message().toStdString();
    ASSERT_TRUE(waitUntil([page] { return !page->textView()->builder()->isBuilding(); }));
    // Breaks inside a paragraph and between paragraphs both become newlines before the split, so
    // the poem's two lines are separate entries and the blank lines leave none.
    EXPECT_EQ(page->textView()->text()->toPlainText().split(QChar::LineSeparator).join(u'\n').split(u'\n'),
        QStringList(
            { s("#include <stdio.h>"), s("A poem, line one,"), s("line two."), s("It\u2019s \u201Cquoted\u201D.") }));
}

TEST_F(MaterialFilePageTest, AMaterialWhoseCopyIsGoneSaysSo)
{
    start();
    const auto imported = importFile(s("Gone.txt"), "words", false);
    ASSERT_TRUE(std::holds_alternative<LearningMaterial>(imported));
    QDir books(storage.documents() + s("/kestrine/books"));
    // Only the copies on disk go; the material object from the import is still passed to open(),
    // as for a card whose file has vanished.
    for (const QString& name : books.entryList(QDir::Files)) {
        ASSERT_TRUE(books.remove(name));
    }
    MaterialFilePage* page = open(std::get<LearningMaterial>(imported));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->message(), s("资料的文件已不在本机，无法打开"));
}

// A file that no screen opens is refused before anything of it is stored, in the learner's words.
TEST_F(MaterialFilePageTest, AFileNoScreenOpensIsNotImported)
{
    start();
    // Readable words come first, so looking at the opening bytes alone would not be enough to
    // refuse it.
    QByteArray binary("Text at first, then\x01\x02\x03 bytes of a program");
    // The first two are refused by name, one for its extension and one for having none; the last
    // two have an accepted extension but contents that don't match it.
    const struct {
        const char* name;
        QByteArray bytes;
        const char* error;
    } cases[] = {
        { "Letter.docx", "PK\x03\x04", "导入失败: 只能导入 EPUB、PDF 或 TXT 文件，这个文件无法在应用中打开" },
        { "README", "plain words", "导入失败: 只能导入 EPUB、PDF 或 TXT 文件，这个文件无法在应用中打开" },
        { "Fake.pdf", "<html>not a PDF</html>", "导入失败: 这个文件不是 PDF 文件，无法打开" },
        { "Program.txt", binary, "导入失败: 这个文件的内容不是可以读取的文字，无法打开" },
    };
    for (const auto& c : cases) {
        const auto imported = importFile(s(c.name), c.bytes, false);
        ASSERT_TRUE(std::holds_alternative<QString>(imported)) << c.name;
        EXPECT_EQ(std::get<QString>(imported), s(c.error)) << c.name;
    }
    // Checked after the loop, so one row left by any of the four refusals fails the test.
    EXPECT_TRUE(await(db().select<UserMaterialsTable>()).empty());
    const QString root = storage.documents() + s("/kestrine/");
    // A folder that was never created also lists as empty, so either state passes.
    for (const char* folder : { "books", "covers", "epub" }) {
        EXPECT_EQ(
            QDir(root + QString::fromLatin1(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList())
            << folder;
    }
}
