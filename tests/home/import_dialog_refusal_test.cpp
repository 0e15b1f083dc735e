// The material import dialog with a book the import refuses: the learner reads why, and nothing of
// the book is kept.
#include "home/home_fixture.h"

#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "books/epub_builder.h"
#include "core/persistence/app_database.h"
#include "features/books/presentation/import_material_dialog.h"
#include "features/home/presentation/material_center_tab.h"
#include "shared/widgets/overlay_host.h"
#include "support/utf8.h"
#include "support/zip_builder.h"

#include <QDir>
#include <QPushButton>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// A book of a few kilobytes whose cover picture declares 129 MiB: over the standard entry cap.
QByteArray bookWithAHugeCover()
{
    const auto text = [](const QString& value) { return value.toUtf8(); };
    QByteArray zip = buildZip({
        { s("mimetype"), "application/epub+zip" },
        { s("META-INF/container.xml"),
            "<container><rootfiles><rootfile full-path=\"content.opf\"/></rootfiles>"
            "</container>" },
        { s("content.opf"),
            text(EpubBuilder::opf(s("<dc:title>Huge</dc:title>"),
                { EpubBuilder::item(s("cover"), s("cover.png"), s("image/png")),
                    EpubBuilder::item(s("a"), s("a.xhtml")) },
                { s("a") })) },
        { s("a.xhtml"), text(EpubBuilder::xhtml(s("A"), s("<p>a</p>"))) },
        { s("cover.png"), "PNG" },
    });
    EXPECT_EQ(declareEntrySize(zip, "cover.png", (129u << 20)), 2);
    return zip;
}

class ImportDialogRefusalTest : public HomeTest { };

} // namespace

TEST_F(ImportDialogRefusalTest, ABookOverACapIsNotImportedAndTheDialogSaysWhy)
{
    start();
    harness->router().go(s("/home"));
    harness->settle();
    ASSERT_TRUE(waitUntil([this] { return centre() != nullptr; }));
    centre()->importButton()->click();
    ASSERT_TRUE(waitUntil([this] { return dialog() != nullptr; }));
    ImportMaterialDialog* d = dialog();

    selector->answers.push_back({ writeFile(s("Huge.epub"), bookWithAHugeCover()), false });
    await(d->pickFile());
    await(d->save());
    EXPECT_EQ(d->errorText(), s("导入失败: EPUB 中有文件解压后超过 128 MB，可能已损坏或不安全，已停止导入"));
    // The dialog stays open, and no trace of the book is left.
    EXPECT_EQ(harness->app().overlays()->modalCount(), 1);
    EXPECT_TRUE(await(db().select<UserMaterialsTable>()).empty());
    const QString root = storage.documents() + s("/kestrine/");
    for (const char* folder : { "books", "covers", "epub" }) {
        EXPECT_EQ(
            QDir(root + QString::fromLatin1(folder)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList())
            << folder;
    }
}
