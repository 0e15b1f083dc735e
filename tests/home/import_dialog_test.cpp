// The material import dialog opened from the material centre, with a fake file selector.
#include "home/home_fixture.h"

#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "books/epub_builder.h"
#include "core/async/completion.h"
#include "core/persistence/app_database.h"
#include "features/books/data/material_local_service.h"
#include "features/books/data/material_records.h"
#include "features/books/presentation/import_material_dialog.h"
#include "features/books/presentation/import_material_parts.h"
#include "features/home/presentation/material_center_tab.h"
#include "features/home/presentation/material_grid.h"
#include "features/home/presentation/material_list_view.h"
#include "shared/widgets/overlay_host.h"
#include "support/held_workers.h"
#include "support/utf8.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QWindow>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Two ways to the dialog: openDialog presses the centre's import button for a new material,
// openEditing calls the dialog's own show on a stored one and returns its pending result. In both,
// dialog() finds the widget afterwards.
class ImportDialogTest : public HomeTest {
protected:
    void openDialog()
    {
        harness->router().go(s("/home"));
        harness->settle();
        ASSERT_TRUE(waitUntil([this] { return centre() != nullptr; }));
        centre()->importButton()->click();
        ASSERT_TRUE(waitUntil([this] { return dialog() != nullptr; }));
    }
    // Reads the table without an owner filter, so a row stored for another learner would change
    // the counts as well.
    std::vector<UserMaterial> rows() { return await(db().select<UserMaterialsTable>()); }
    // Stores `material` for the session's learner (its id and owner follow), then opens the dialog on it.
    QCoro::Task<std::optional<QString>> openEditing(LearningMaterial& material)
    {
        const AccountGuard learner = container().read(learnerGuardProvider);
        // The record is built before the database hands out the id. The id and the owner then go
        // into the caller's object, so that the dialog edits the stored row and not a new one.
        material.id = await(db().insert(MaterialRecords::toInsertRecord(material, learner.materialsUserId())));
        material.owner = learner.learner();
        harness->router().go(s("/home"));
        harness->settle();
        PageContext context { &container(), &harness->router(), harness->app().overlays() };
        // The task is not awaited here, because it ends when the dialog closes. The caller awaits
        // it later: an empty string after a saved edit, no value when the dialog was closed by its
        // header button.
        QCoro::Task<std::optional<QString>> showing = ImportMaterialDialog::show(context, material);
        EXPECT_TRUE(waitUntil([this] { return dialog() != nullptr; }));
        return showing;
    }
    // Waits for the overlay to count no modal. The widget may outlive that moment, so a test that
    // needs it deleted also sends the deferred deletions.
    bool closed()
    {
        return waitUntil([this] { return harness->app().overlays()->modalCount() == 0; });
    }
};

} // namespace

TEST(ImportMaterialDialogRules, AddressesAndNames)
{
    EXPECT_EQ(ImportMaterialDialog::normalizedUrl(s("  example.com/a  ")), s("https://example.com/a"));
    EXPECT_EQ(ImportMaterialDialog::normalizedUrl(s("http://example.com")), s("http://example.com"));
    EXPECT_EQ(ImportMaterialDialog::normalizedUrl(s("   ")), QString());
    EXPECT_EQ(ImportMaterialDialog::normalizedUrl(s("a b")), s("https://a b"));
    EXPECT_EQ(ImportMaterialDialog::nameWithoutExtension(s("Novel.epub")), s("Novel"));
    // The extension goes wherever it occurs, not just at the end: taking ".txt" out of
    // "a.txt.b.txt" twice leaves "a.b". A name without a dot stays whole.
    EXPECT_EQ(ImportMaterialDialog::nameWithoutExtension(s("a.txt.b.txt")), s("a.b"));
    EXPECT_EQ(ImportMaterialDialog::nameWithoutExtension(s("README")), s("README"));
}

TEST_F(ImportDialogTest, AnEpubFillsTheNameAndIsStoredAsEpub)
{
    start();
    openDialog();
    ImportMaterialDialog* d = dialog();
    // A new material can only be personal. The public segment can be the selected one when a
    // stored public material is edited.
    EXPECT_FALSE(d->publicSegment()->isEnabled());
    EXPECT_TRUE(d->personalSegment()->isSelected());
    EXPECT_EQ(d->categoryBox()->count(), 9);
    // No category is preselected, and none is required: the next test saves without choosing one.
    EXPECT_EQ(d->categoryBox()->currentIndex(), -1);

    // A cancelled pick changes nothing; a failing one says so.
    selector->answers.push_back({ std::nullopt, false });
    await(d->pickFile());
    EXPECT_FALSE(d->chosenFile().has_value());
    EXPECT_EQ(d->errorText(), QString());
    // The second member marks a picker that failed. No path with false is a cancelled pick, no
    // path with true is an error to report.
    selector->answers.push_back({ std::nullopt, true });
    await(d->pickFile());
    EXPECT_EQ(d->errorText(), s("无法选择文件，请检查系统隐私设置"));

    // The content is 2048 times the letter x and no archive, so the name and the type checked
    // below cannot come from inside the file.
    const QString path = writeFile(s("Novel.epub"), QByteArray(2048, 'x'));
    selector->answers.push_back({ path, false });
    await(d->pickFile());
    EXPECT_EQ(selector->filesAsked.back().filters.at(0).extensions, (QStringList { s("epub"), s("pdf"), s("txt") }));
    EXPECT_EQ(d->nameField()->text(), s("Novel"));
    EXPECT_EQ(d->filePanelText()->text(), s("Novel.epub"));
    d->categoryBox()->setCurrentIndex(1);
    // Qt sends activated when a user picks an entry, not when code sets the index, so the test
    // sends it itself.
    Q_EMIT d->categoryBox()->activated(1);
    await(d->save());
    ASSERT_TRUE(closed());
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, s("Novel"));
    EXPECT_EQ(stored[0].type, s("EPUB"));
    EXPECT_EQ(stored[0].scope, s("PERSONAL"));
    EXPECT_EQ(stored[0].category, s("ENGLISH"));
    ASSERT_TRUE(waitUntil([this] { return snackBar() == s("素材导入成功"); }));
    // The centre opens on tab 0. A successful import moves it to tab 1, the learner's own list,
    // where the new card is.
    EXPECT_EQ(centre()->currentTab(), 1);
}

TEST_F(ImportDialogTest, TheSameFileAsAnArticle)
{
    start();
    openDialog();
    ImportMaterialDialog* d = dialog();
    d->articleSegment()->click();
    EXPECT_EQ(d->localTab()->text(), s("文件上传"));
    // Confirming without a file fails like a failed save.
    d->nameField()->setText(s("Named"));
    await(d->save());
    EXPECT_TRUE(d->errorText().startsWith(s("导入失败: ")));
    selector->answers.push_back({ writeFile(s("Novel.epub"), QByteArray("x")), false });
    await(d->pickFile());
    // The pick leaves a typed name alone. In the test before, the field was empty and took the
    // file's name.
    EXPECT_EQ(d->nameField()->text(), s("Named"));
    await(d->save());
    ASSERT_TRUE(closed());
    // The article segment decides the stored type, although the file ends in ".epub". With the
    // book segment left on, the same extension was stored as EPUB.
    EXPECT_EQ(rows().at(0).type, s("ARTICLE"));
}

TEST_F(ImportDialogTest, AnAddressWithoutSchemeGetsHttps)
{
    start();
    openDialog();
    ImportMaterialDialog* d = dialog();
    d->urlTab()->click();
    EXPECT_EQ(d->source(), ImportSourceType::url);
    // Address and name are both empty here, and the address is the one reported, so it is checked
    // before the name.
    await(d->save());
    EXPECT_EQ(d->errorText(), s("请输入链接地址"));
    // The lookup fills an empty name with the host of an address typed with its scheme.
    d->urlField()->setText(s("https://news.example.org/story"));
    await(d->lookUpUrl());
    EXPECT_EQ(d->nameField()->text(), s("news.example.org"));
    d->nameField()->setText(QString());
    d->urlField()->setText(s("  example.com/story "));
    // Without a scheme the lookup leaves the name empty, so the save that follows gets past the
    // address and stops at the name.
    await(d->lookUpUrl());
    await(d->save());
    EXPECT_EQ(d->errorText(), s("请输入素材名称"));
    d->nameField()->setText(s("Story"));
    d->articleSegment()->click();
    await(d->save());
    ASSERT_TRUE(closed());
    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    // Both blanks are gone and the scheme is added: "  example.com/story " was typed.
    EXPECT_EQ(stored[0].url, s("https://example.com/story"));
    EXPECT_EQ(stored[0].type, s("ARTICLE"));
    EXPECT_EQ(stored[0].sourceType, s("remote_url"));
}

TEST_F(ImportDialogTest, EditingKeepsWhatIsNotChanged)
{
    start();
    // Neither type nor url is set. The dialog has to take the address from originalFileUrl and
    // treat the material as an article, and the save then writes both into the row.
    LearningMaterial material;
    material.name = s("Site");
    material.scope = s("PUBLIC");
    material.originalFileUrl = s("https://origin.example/a");
    material.sourceType = s("remote_url");
    material.fileSuffix = s("url");
    material.author = s("Ann");
    auto showing = openEditing(material);
    ImportMaterialDialog* d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->urlField()->text(), s("https://origin.example/a"));
    EXPECT_EQ(d->source(), ImportSourceType::url);
    EXPECT_EQ(d->materialType(), MaterialType::article);
    EXPECT_EQ(d->scope(), s("PUBLIC"));
    EXPECT_TRUE(d->publicSegment()->isSelected());
    // An emptied author field does not erase the stored author: "Ann" is still in the row after
    // the save.
    d->authorField()->setText(QString());
    d->personalSegment()->click();
    await(d->save());
    EXPECT_EQ(await(std::move(showing)), QString());
    const auto stored = rows();
    EXPECT_EQ(stored[0].type, s("ARTICLE"));
    EXPECT_EQ(stored[0].scope, s("PERSONAL"));
    EXPECT_EQ(stored[0].author, s("Ann"));
    EXPECT_EQ(stored[0].url, s("https://origin.example/a"));
}

TEST_F(ImportDialogTest, ClosingWhileTheCoverIsCopiedLetsTheSaveEndAsItWasAsked)
{
    start();
    LearningMaterial material;
    material.name = s("Book");
    material.type = s("EPUB");
    material.fileSuffix = s("epub");
    material.sourceType = s("local");
    material.url = s("https://origin.example/book");
    material.author = s("Ann");
    auto showing = openEditing(material);
    // Guarded, because the dialog is deleted in the middle of the test: the pointer turns null
    // instead of dangling.
    QPointer<ImportMaterialDialog> d = dialog();
    ASSERT_NE(d, nullptr);
    selector->answers.push_back({ writeFile(s("cover.png"), QByteArray("png")), false });
    await(d->pickCover());
    d->nameField()->setText(s("Renamed"));

    // Declared outside the block, since it is awaited once the workers are free again. Awaited
    // inside, it would wait for a copy that cannot run.
    QCoro::Task<> saving;
    {
        // The cover's copy waits while the learner closes the dialog with its header button. No
        // event is handled meanwhile but the deletion (painting needs the held workers too).
        HeldWorkers held;
        saving = d->save();
        EXPECT_TRUE(d->isBusy());
        d->closeButton()->click();
        // Delivers just the deferred deletion, so the dialog is really gone while its save is
        // still waiting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(d.isNull());
    }
    // Closing by the header button gives no result, even though the save goes on and changes the
    // row.
    EXPECT_FALSE(await(std::move(showing)).has_value());
    await(std::move(saving));
    harness->settle();

    const auto stored = rows();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].name, s("Renamed"));
    EXPECT_EQ(stored[0].url, s("https://origin.example/book"));
    EXPECT_EQ(stored[0].type, s("EPUB"));
    EXPECT_EQ(stored[0].author, s("Ann"));
    ASSERT_TRUE(stored[0].coverUrl.has_value());
    // The cover keeps the picked name "cover.png" behind a prefix and an underscore, so just the
    // end is compared.
    EXPECT_TRUE(stored[0].coverUrl->endsWith(s("_cover.png")));
    EXPECT_EQ(harness->app().overlays()->modalCount(), 0);
}

TEST_F(ImportDialogTest, EveryPartOfTheEmptyFilePanelOpensThePicker)
{
    start();
    openDialog();
    ImportMaterialDialog* d = dialog();
    harness->settle();
    QWidget* panel = d->filePanel();
    // The icon, the line with its highlighted link, the formats line and the panel's own margin.
    std::vector<std::pair<QWidget*, QPoint>> spots;
    for (QWidget* child : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // A hidden child takes no click, so it is left out. The size check below then wants at
        // least three visible children besides the margin.
        if (child->isVisible()) {
            spots.emplace_back(child, child->rect().center());
        }
    }
    spots.emplace_back(panel, QPoint(4, 4));
    ASSERT_GE(spots.size(), 4u);
    // Clicked through the window, as a pointer would: the widget under the point takes the click.
    QWindow* window = d->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    for (const auto& [target, at] : spots) {
        // Counted before the click, so that each spot must add exactly one request to the picker.
        // No answer is queued and no file gets chosen, which keeps the panel in its empty form for
        // the next spot.
        const size_t asked = selector->filesAsked.size();
        QTest::mouseClick(window, Qt::LeftButton, {}, target->mapTo(d->window(), at));
        EXPECT_TRUE(waitUntil([&] { return selector->filesAsked.size() == asked + 1; }))
            << target->metaObject()->className() << " " << target->objectName().toStdString();
    }
    EXPECT_FALSE(d->chosenFile().has_value());
}

TEST_F(ImportDialogTest, AMissingNameIsShownWhereTheLearnerLooks)
{
    // Windows in which the form is taller than the dialog and scrolls.
    for (const QSize size : { QSize(1280, 720), QSize(400, 800) }) {
        // start() replaces the service session before the harness, so the app of the round before
        // must be gone by then. In the first round there is none and this does nothing.
        harness.reset();
        start(SessionSnapshot::local(), size);
        openDialog();
        ImportMaterialDialog* d = dialog();
        harness->settle();
        // The error is read straight after the click: a name that is not there is found without
        // waiting for any work.
        d->confirmButton()->click();
        EXPECT_EQ(d->errorText(), s("请输入素材名称"));
        auto* scroll = d->findChild<QScrollArea*>(s("importMaterialScroll"));
        ASSERT_NE(scroll, nullptr);
        QLabel* error = d->findChild<QLabel*>(s("materialError"));
        ASSERT_NE(error, nullptr);
        EXPECT_TRUE(waitUntil([&] {
            // Puts the label's rectangle into the viewport's coordinates. It counts as shown only
            // when it lies wholly inside, so a label cut off at the edge fails. The check is
            // repeated because scrolling may take a moment.
            const QRect shown(error->mapTo(scroll->viewport(), QPoint(0, 0)), error->size());
            return scroll->viewport()->rect().contains(shown);
        })) << size.width();
    }
}

// The learner presses 确定 and closes the dialog with its header button while the book is still
// imported (here: waiting for the database, which another writer holds), then changes the tab and
// the category: the card shows as soon as the book lands, with no dialog result to tell the centre.
// Meanwhile the same file, picked and confirmed again, is refused in a sentence, and lands once.
TEST_F(ImportDialogTest, ABookThatLandsAfterItsDialogClosedShowsAtOnceAndLandsOnce)
{
    start();
    const QString path = files.filePath(s("Novel.epub"));
    EpubBuilder book;
    book.withContainer(s("OEBPS/content.opf"));
    book.addText(s("OEBPS/content.opf"),
        EpubBuilder::opf(s("<dc:title>Novel</dc:title>"),
            { EpubBuilder::item(s("c1"), s("c1.xhtml")), EpubBuilder::item(s("c2"), s("c2.xhtml")) },
            { s("c1"), s("c2") }));
    // The manifest's "c1.xhtml" is relative to the folder of content.opf, hence the entry
    // "OEBPS/c1.xhtml".
    book.addText(s("OEBPS/c1.xhtml"), EpubBuilder::xhtml(s("One"), s("<p>a</p>")));
    book.addText(s("OEBPS/c2.xhtml"), EpubBuilder::xhtml(s("Two"), s("<p>b</p>")));
    book.writeTo(path);
    openDialog();
    MaterialListView* own = centre()->ownView();
    // The list must have loaded as empty before the import begins. Otherwise its first load could
    // bring the card, and the test would not show that the landing did.
    ASSERT_TRUE(waitUntil([own] { return own->state() == s("empty"); }));

    Completion<> released;
    // The transaction stays open until `released` completes, and the import's own writes wait
    // behind it.
    QCoro::Task<> holding = db().transaction([released](Executor&) -> QCoro::Task<> { co_await released; });
    // Confirming earlier could let the import reach the database before the transaction holds it.
    ASSERT_TRUE(waitUntil([&released] { return released.hasWaiters(); }));
    selector->answers.push_back({ path, false });
    await(dialog()->pickFile());
    dialog()->confirmButton()->click();
    // Checked without waiting: the import is registered within the click, which is what lets the
    // second attempt be refused.
    ASSERT_TRUE(container().read(bookImportsProvider)->any());
    const QPointer<ImportMaterialDialog> first = dialog();
    first->closeButton()->click();
    ASSERT_TRUE(closed());
    // With the first dialog deleted, dialog() below can only find the second one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(first.isNull());
    centre()->setCurrentTab(1);
    // Chip 3 sets a category and chip 0 lifts it again, so the list has been filtered anew since
    // the import began. The line expected next is the one for the whole list, not the one for an
    // empty category.
    own->chips().at(3)->click();
    own->chips().at(0)->click();
    EXPECT_EQ(own->emptyLines().value(0), s("暂无本地素材"));

    centre()->importButton()->click();
    ASSERT_TRUE(waitUntil([this] { return dialog() != nullptr; }));
    selector->answers.push_back({ path, false });
    await(dialog()->pickFile());
    dialog()->confirmButton()->click();
    EXPECT_TRUE(waitUntil([this] { return !dialog()->errorText().isEmpty(); }));
    EXPECT_EQ(dialog()->errorText(), s("导入失败: 这个文件正在导入，完成后会出现在「我的素材」中"));
    dialog()->closeButton()->click();
    ASSERT_TRUE(closed());

    released.complete();
    await(std::move(holding));
    ASSERT_TRUE(waitUntil([own] { return own->state() == s("grid") && own->grid()->materials().size() == 1; }))
        << own->state().toStdString();
    EXPECT_EQ(own->grid()->materials().front().name, s("Novel"));
    // The rows are counted once no import is pending, so that a second landing would show. Two
    // chapter rows for a book of two pages, not four, say the same.
    ASSERT_TRUE(waitUntil([this] { return !container().read(bookImportsProvider)->any(); }));
    EXPECT_EQ(rows().size(), 1u);
    EXPECT_EQ(await(db().select<LocalEpubChaptersTable>()).size(), 2u);
}
