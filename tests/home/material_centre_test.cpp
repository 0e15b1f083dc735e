// The home tab on the real root view offscreen: a temporary storage root, the service stub and a
// fake file selector.
#include "home/home_fixture.h"

#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "core/design_system/tokens/app_colors.h"
#include "core/persistence/app_database.h"
#include "features/books/books_providers.h"
#include "features/home/domain/material_cover.h"
#include "features/home/presentation/add_to_notebook_button.h"
#include "features/home/presentation/home_page.h"
#include "features/home/presentation/home_style.h"
#include "features/home/presentation/material_card.h"
#include "features/home/presentation/material_center_tab.h"
#include "features/home/presentation/material_cover_view.h"
#include "features/home/presentation/material_grid.h"
#include "features/home/presentation/material_list_view.h"
#include "features/notes/notes_providers.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/destructive_menu.h"
#include "shared/widgets/overlay_host.h"
#include "support/utf8.h"

#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// The grid may hold null for a card it has not made, and those are skipped. An index into the
// result therefore matches the material's index only when every card exists, which is why tests
// check the count before they use one.
std::vector<MaterialCard*> madeCards(MaterialListView* view)
{
    std::vector<MaterialCard*> cards;
    for (QWidget* card : view->grid()->cards()) {
        if (card) {
            cards.push_back(qobject_cast<MaterialCard*>(card));
        }
    }
    return cards;
}

// Presses the button of the alert dialog on top whose label is `label`.
bool pressDialogButton(OverlayHost* host, const QString& label)
{
    QWidget* top = host->topModalContent();
    if (!top) {
        return false;
    }
    // Only the topmost dialog is searched, so a button with the same label on the page behind
    // cannot be pressed. The label must match exactly, and false tells the caller that nothing was
    // pressed.
    for (QPushButton* button : top->findChildren<QPushButton*>()) {
        if (button->text() == label) {
            button->click();
            return true;
        }
    }
    return false;
}

// Opening the page is kept apart from start(), so that a test can insert rows and set replies in
// between. The page comes up on tab 0, so tests that need the own list on screen switch to tab 1
// themselves.
class MaterialCentreTest : public HomeTest {
protected:
    void openHome()
    {
        harness->router().go(s("/home"));
        harness->settle();
        ASSERT_TRUE(waitUntil([this] { return centre() != nullptr; }));
    }
    MaterialListView* own() { return centre()->ownView(); }
};

} // namespace

TEST(MaterialGridColumns, ColumnsAtEachWidth)
{
    // Each limit belongs to the larger count: 1800 gives 8 columns, 1500 gives 7, 1200 gives 6,
    // 900 gives 5, 600 gives 4 and 400 gives 3. Below that there are 2, even at width 0. The
    // 1799.5 shows that a width is not rounded up to a limit.
    const struct {
        double width;
        int columns;
    } cases[] = { { 2400, 8 }, { 1800, 8 }, { 1799.5, 7 }, { 1500, 7 }, { 1499, 6 }, { 1200, 6 }, { 1199, 5 },
        { 900, 5 }, { 899, 4 }, { 600, 4 }, { 599, 3 }, { 400, 3 }, { 399, 2 }, { 0, 2 } };
    for (const auto& c : cases) {
        EXPECT_EQ(MaterialGrid::columnCount(c.width), c.columns) << c.width;
    }
}

TEST(MaterialCoverRules, WhereEachCoverComesFrom)
{
    const QString origin = s("http://svc:8080");
    // A full address is used as it is, with no local path. A path with a leading slash is put
    // behind the service's origin, and for an uploaded file it is also kept as a local path, since
    // it may be either. A path without the slash is local, whatever the source.
    const struct {
        const char* cover;
        const char* sourceType;
        const char* network;
        const char* local;
    } cases[] = {
        { "https://img/x.png", "upload_file", "https://img/x.png", "" },
        { "http://img/x.png", "remote_url", "http://img/x.png", "" },
        { "/uploads/c.png", "remote_url", "http://svc:8080/uploads/c.png", "" },
        { "covers/c.png", "remote_url", "", "covers/c.png" },
        { "/home/me/kestrine/covers/c.png", "upload_file", "http://svc:8080/home/me/kestrine/covers/c.png",
            "/home/me/kestrine/covers/c.png" },
        { "c.png", "upload_file", "", "c.png" },
        { "", "upload_file", "", "" },
    };
    for (const auto& c : cases) {
        LearningMaterial material;
        material.sourceType = s(c.sourceType);
        material.coverUrl = s(c.cover);
        const MaterialCoverSource source = materialCoverSource(material, origin);
        EXPECT_EQ(source.networkUrl, s(c.network)) << c.cover;
        EXPECT_EQ(source.localPath, s(c.local)) << c.cover;
    }
    // The user name, password and path are dropped, while scheme, host and port stay.
    EXPECT_EQ(materialApiOrigin(s("https://user:pw@svc.example:8443/api")), s("https://svc.example:8443"));
}

TEST_F(MaterialCentreTest, GridColumnsFollowTheWidth)
{
    start(SessionSnapshot::local());
    for (int i = 0; i < 20; ++i) {
        insertMaterial(QStringLiteral("Book %1").arg(i), s("BOOK"), s("epub"), s("upload_file"));
    }
    openHome();
    centre()->setCurrentTab(1);
    ASSERT_TRUE(waitUntil([this] { return own()->state() == s("grid"); }));
    // The page's own grid follows the window.
    harness->resize(QSize(1440, 900));
    harness->settle();
    // The page decides how much of the window the grid gets, so the expected count is worked out
    // from the width it really has. The exact limits are tested on the separate grid below.
    const int available = own()->grid()->width();
    EXPECT_EQ(own()->grid()->columns(), MaterialGrid::columnCount(available));

    const struct {
        int width;
        int columns;
    } cases[] = { { 1900, 8 }, { 1800, 8 }, { 1799, 7 }, { 1600, 7 }, { 1300, 6 }, { 1000, 5 }, { 700, 4 }, { 500, 3 },
        { 400, 3 }, { 399, 2 } };
    QScrollArea scroll;
    // Plain widgets stand for the cards, as just the geometry matters here, and without a page
    // around it the grid can be given exact widths.
    MaterialGrid grid(&scroll, [](const LearningMaterial&, QWidget* parent) { return new QWidget(parent); });
    std::vector<LearningMaterial> materials(20);
    grid.setMaterials(materials);
    for (const auto& c : cases) {
        grid.resize(c.width, grid.heightForWidth(c.width));
        EXPECT_EQ(grid.columns(), c.columns) << c.width;
        const QSizeF cell = grid.cellSize();
        EXPECT_NEAR(cell.width() / cell.height(), 0.52, 0.001);
        // The columns, gaps of 12 between them and 64 outside them fill the width. At 1900 there
        // are 8 columns and 7 gaps, so a cell is (1900 - 84 - 64) / 8 = 219 wide and, at the ratio
        // 0.52, about 421 high.
        EXPECT_NEAR(c.columns * cell.width() + (c.columns - 1) * 12 + 64, c.width, 0.01);
        // Rounded up, so a last row that is partly filled counts: with 8 columns, (20 + 7) / 8
        // gives 3 rows. The height is then 16 + 3 cells + 2 gaps of 12 + 32, about 1335 at width
        // 1900.
        const int rows = (20 + c.columns - 1) / c.columns;
        EXPECT_NEAR(grid.heightForWidth(c.width), 16 + rows * cell.height() + (rows - 1) * 12 + 32, 1.0);
    }
}

TEST_F(MaterialCentreTest, CardsTagsCoversAndCategories)
{
    start(SessionSnapshot::local());
    const QString cover = writeCover(s("1_cover.png"));
    // The checks below go by position: cards are expected in the order in which the materials are
    // inserted here.
    insertMaterial(s("With cover"), s("EPUB"), s("epub"), s("upload_file"), cover, s("TECH"));
    insertMaterial(s("Lower book"), s("book"), s("url"), s("remote_url"), std::nullopt, s("ART"));
    insertMaterial(s("Article epub"), s("ARTICLE"), s("epub"), s("upload_file"));
    // A cover outside the covers folder is never read.
    const QString outside = writeFile(s("elsewhere.png"), QByteArray("not read"));
    insertMaterial(s("Outside"), s("BOOK"), QString(), s("remote_url"), outside);
    openHome();
    EXPECT_EQ(centre()->currentTab(), 0);
    centre()->setCurrentTab(1);
    ASSERT_TRUE(waitUntil([this] { return own()->state() == s("grid"); }));
    std::vector<MaterialCard*> cards = madeCards(own());
    ASSERT_EQ(cards.size(), 4u);
    EXPECT_EQ(cards[0]->tags(), (QStringList { s("书籍"), s("EPUB") }));
    // The picture arrives some time after the card, so it is waited for, while the tags can be
    // read at once.
    ASSERT_TRUE(waitUntil([&] { return cards[0]->cover()->hasImage(); }));
    // "book" in small letters, and an article whose file is an EPUB: books by every sign.
    EXPECT_EQ(cards[1]->tags(), (QStringList { s("书籍"), s("URL") }));
    EXPECT_EQ(cards[1]->cover()->placeholderLabel(), s("书籍"));
    EXPECT_TRUE(qobject_cast<AddToNotebookButton*>(cards[1]->actionButton()));
    EXPECT_EQ(cards[2]->tags(), (QStringList { s("书籍"), s("EPUB") }));
    EXPECT_TRUE(qobject_cast<AddToNotebookButton*>(cards[2]->actionButton()));
    EXPECT_EQ(cards[3]->cover()->placeholderLabel(), s("书籍"));
    // hasImage() would be false right away, so the page first gets time in which a picture could
    // have arrived.
    harness->settle(10);
    EXPECT_FALSE(cards[3]->cover()->hasImage());
    ASSERT_NE(cards[0]->menuButton(), nullptr);
    const QList<QAction*> entries = cards[0]->menuButton()->menu()->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_FALSE(DestructiveMenu::isDestructive(entries[0]));
    EXPECT_TRUE(DestructiveMenu::isDestructive(entries[1]));
    {
        // Drawn red under the button's style sheet too, which the menu inherits.
        QMenu* menu = cards[0]->menuButton()->menu();
        // The menu has to be shown and its events handled before it is grabbed, so that its
        // entries have their final places and style.
        menu->popup(QPoint(0, 0));
        QCoreApplication::processEvents();
        const QImage picture = menu->grab().toImage();
        const QColor red = AppColors::color(ColorScheme::light().error);
        // Red is looked for inside each entry's own rectangle: the delete entry must have it, and
        // the edit entry must not, so a menu drawn red as a whole would fail.
        EXPECT_FALSE(areaHasColour(picture, menu->actionGeometry(entries[0]), red));
        EXPECT_TRUE(areaHasColour(picture, menu->actionGeometry(entries[1]), red));
        menu->close();
    }

    // One category for both tabs; an empty category of the own tab has a single line.
    own()->chips()[3]->click(); // 科技
    EXPECT_EQ(centre()->publicView()->category(), s("TECH"));
    EXPECT_EQ(own()->grid()->materials().size(), 1u);
    own()->chips()[5]->click(); // 文学
    // Read without waiting, so the list must be filtered within the click, from materials already
    // loaded.
    EXPECT_EQ(own()->state(), s("empty"));
    EXPECT_EQ(own()->emptyLines(), QStringList { s("该分类暂无本地素材") });
    // The first chip lifts the category, and materials without one, such as "Article epub", come
    // back too.
    own()->chips()[0]->click();
    EXPECT_EQ(own()->state(), s("grid"));
    EXPECT_EQ(own()->grid()->materials().size(), 4u);
}

// A card is labelled a book exactly when it acts as one: an imported EPUB (its type is its
// extension) shows "书籍" and the book placeholder, as it carries the add-to-notes button.
TEST_F(MaterialCentreTest, TheKindTagAndPlaceholderSayBookWhenTheCardActsAsABook)
{
    const struct {
        const char* name;
        const char* type;
        const char* suffix;
        const char* source;
        const char* kind;
    } cases[] = {
        { "Imported EPUB", "EPUB", "epub", "upload_file", "书籍" },
        { "Address book", "BOOK", "url", "remote_url", "书籍" },
        { "Imported PDF", "PDF", "pdf", "upload_file", "文章" },
        { "Address article", "ARTICLE", "url", "remote_url", "文章" },
    };
    start(SessionSnapshot::local());
    for (const auto& c : cases) {
        insertMaterial(s(c.name), s(c.type), s(c.suffix), s(c.source));
    }
    openHome();
    centre()->setCurrentTab(1);
    ASSERT_TRUE(waitUntil([this] { return own()->state() == s("grid"); }));
    harness->settle();
    const std::vector<MaterialCard*> cards = madeCards(own());
    // The loop pairs cards and cases by index, so the counts must agree before it starts.
    ASSERT_EQ(cards.size(), std::size(cases));
    for (size_t i = 0; i < cards.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        const bool book = s(c.kind) == s("书籍");
        // The second tag is the file suffix in capitals, so a material known by its address shows
        // "URL".
        EXPECT_EQ(cards[i]->tags(), (QStringList { s(c.kind), s(c.suffix).toUpper() }));
        EXPECT_EQ(cards[i]->cover()->placeholderLabel(), s(c.kind));
        // The placeholder's tint, away from its icon, label and rounded corners.
        const QImage cover = cards[i]->cover()->grab().toImage();
        EXPECT_EQ(cover.pixelColor(6, cover.height() - 6),
            AppColors::color(book ? HomeStyle::kBookCoverTint : HomeStyle::kArticleCoverTint));
        // The add button and the label must agree: a card labelled as an article has some other
        // action or none.
        EXPECT_EQ(qobject_cast<AddToNotebookButton*>(cards[i]->actionButton()) != nullptr, book);
    }
}

TEST_F(MaterialCentreTest, EmptyAndFailedLists)
{
    // Set directly on the stub with the full path, because reply() always sends code 200.
    stub.onJson("GET", "/api/materials", Json { { "code", 500 }, { "message", "维护中" } });
    start();
    openHome();
    ASSERT_TRUE(waitUntil([this] { return centre()->publicView()->state() == s("failed"); }));
    // The fixed beginning and the service's own message are checked apart, so the wording between
    // them is free to change.
    EXPECT_TRUE(centre()->publicView()->failureText().startsWith(s("加载素材失败: ")));
    EXPECT_TRUE(centre()->publicView()->failureText().contains(s("维护中")));
    // The own list is empty and not failed, although the service refuses: what it shows comes from
    // this machine's database.
    ASSERT_TRUE(waitUntil([this] { return own()->state() == s("empty"); }));
    EXPECT_EQ(own()->emptyLines(), (QStringList { s("暂无本地素材"), s("点击右上角「导入素材」添加") }));

    // The new answer has to be in place before the retry is clicked, since the click sends the
    // request again.
    reply("GET", "/materials", Json::array());
    centre()->publicView()->retryButton()->click();
    ASSERT_TRUE(waitUntil([this] { return centre()->publicView()->state() == s("empty"); }));
    EXPECT_EQ(centre()->publicView()->emptyLines(), QStringList { s("暂未找到素材") });
}

// A copy of a book of this machine is that book's, and a copy of the service's book of the same
// number is the service book's: each card shows its own as added, and deleting a material removes
// only its own copy. Copies an earlier version made ("book_<id>", with a read record, titled with
// the material's name) still count as the material's.
TEST_F(MaterialCentreTest, DeleteRemovesTheBookFromTheNotesLibraryRows)
{
    start(SessionSnapshot::local());
    // These ids are used again below as the ids of the service's books, so that the same number
    // stands for two different books.
    const qint64 id = insertMaterial(s("Mine"), s("EPUB"), s("epub"), s("upload_file"));
    const qint64 other = insertMaterial(s("Other"), s("EPUB"), s("epub"), s("upload_file"));
    reply("GET", "/materials",
        Json::array({ Json { { "id", id }, { "name", "Service One" }, { "type", "BOOK" }, { "scope", "PUBLIC" } },
            Json { { "id", other }, { "name", "Service Two" }, { "type", "BOOK" }, { "scope", "PUBLIC" } } }));
    // Writes a copy as the notes library holds it: one book row, and chapter rows that point to it
    // through sourceBookId. The rows belong to user -1, written as text here and as a number in
    // the read records.
    const auto copy = [this](const QString& syncId, const QString& title, int chapters) {
        const qint64 book = await(db().insert(ArticlesCompanion::insert({ .sourceType = s("EPUB_BOOK") },
            { .userId = std::optional<QString>(s("-1")),
                .title = std::optional<QString>(title),
                .syncId = std::optional<QString>(syncId) })));
        for (int i = 0; i < chapters; ++i) {
            await(db().insert(ArticlesCompanion::insert({ .sourceType = s("EPUB_CHAPTER") },
                { .userId = std::optional<QString>(s("-1")), .sourceBookId = std::optional<qint64>(book) })));
        }
        return book;
    };
    // An earlier version's copy of "Mine": the book, its chapters, the read record.
    copy(QStringLiteral("book_%1").arg(id), s("Mine"), 2);
    await(db().insert(UserBookReadRecordsCompanion::insert({ .userId = -1, .bookId = id })));
    // This version's copy of "Other", and the learner's copy of the service's book of its number.
    copy(QStringLiteral("local_book_%1").arg(other), s("Other"), 1);
    // Suppose the ids are 1 and 2. "book_1" titled "Mine" counts for the own material 1, because
    // the title is its name. "local_book_2" belongs to the own material 2. "book_2" is titled
    // "Service Two", not "Other", so it belongs to the service's book 2. "Service One" has no
    // copy.
    const qint64 serviceCopy = copy(QStringLiteral("book_%1").arg(other), s("Service Two"), 1);
    await(db().insert(UserBookReadRecordsCompanion::insert({ .userId = -1, .bookId = other })));
    openHome();
    MaterialListView* publicView = centre()->publicView();
    ASSERT_TRUE(waitUntil([publicView] { return publicView->state() == s("grid"); }));
    centre()->setCurrentTab(1);
    ASSERT_TRUE(waitUntil([this] { return own()->state() == s("grid"); }));
    // Names the materials whose button says they are added, in card order. Cards with some other
    // action are passed over.
    const auto added = [](MaterialListView* view) {
        QStringList names;
        for (MaterialCard* card : madeCards(view)) {
            auto* button = qobject_cast<AddToNotebookButton*>(card->actionButton());
            if (button && button->isAdded()) {
                names << card->material().name;
            }
        }
        return names;
    };
    // A button learns whether its book is added some time after the card is made, so the whole
    // list of names is waited for.
    EXPECT_TRUE(waitUntil([&] {
        return added(own()) == QStringList({ s("Mine"), s("Other") });
    })) << added(own()).join(u',').toStdString();
    EXPECT_TRUE(waitUntil([&] { return added(publicView) == QStringList({ s("Service Two") }); }))
        << added(publicView).join(u',').toStdString();

    // "取消" keeps everything.
    LearningMaterial material = madeCards(own())[0]->material();
    const QList<QAction*> entries = madeCards(own())[0]->menuButton()->menu()->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), s("编辑"));
    EXPECT_EQ(entries[1]->data().toString(), s("delete"));
    entries[1]->trigger();
    OverlayHost* host = harness->app().overlays();
    ASSERT_TRUE(waitUntil([host] { return host->modalCount() == 1; }));
    EXPECT_TRUE(pressDialogButton(host, s("取消")));
    harness->settle();
    // Choosing delete just asks: after a cancel both rows are still there.
    EXPECT_EQ(await(db().select<UserMaterialsTable>()).size(), 2u);

    // Lists what is left as lines of text, so that one comparison covers both tables: articles by
    // id, then the read records. A chapter has no title here, so its line ends in a blank:
    // "EPUB_CHAPTER ".
    const auto left = [this] {
        QStringList rows;
        for (const Article& article : await(db().select<ArticlesTable>({ .orderBy = { ArticlesTable::id.asc() } }))) {
            rows << article.sourceType + u' ' + article.title.value_or(QString());
        }
        for (const UserBookReadRecord& record : await(db().select<UserBookReadRecordsTable>())) {
            rows << QStringLiteral("record %1").arg(record.bookId);
        }
        return rows;
    };
    // Both materials are copied into the list before the first round. Fetching the second card
    // after the first deletion would find a shorter list.
    for (const LearningMaterial& deleted : { material, madeCards(own())[1]->material() }) {
        SCOPED_TRACE(deleted.name.toStdString());
        own()->deleteMaterial(deleted);
        ASSERT_TRUE(waitUntil([host] { return host->modalCount() == 1; }));
        EXPECT_TRUE(pressDialogButton(host, s("删除")));
        ASSERT_TRUE(waitUntil([this] { return snackBar() == s("素材已删除"); }));
        // Both rounds wait for the same message. Left standing, the first one would satisfy the
        // second wait before anything was deleted.
        host->clearSnackBars();
    }
    // The service book's copy and its read record stay; so do the note files.
    EXPECT_TRUE(await(db().select<UserMaterialsTable>()).empty());
    // Of three books, four chapters and two records, one of each is left. The copy of "Mine" took
    // its two chapters and its record along, the copy of "Other" its chapter. The record with the
    // number of "Other" stays, as it goes with the service's book.
    EXPECT_EQ(left(),
        QStringList({ s("EPUB_BOOK Service Two"), s("EPUB_CHAPTER "), QStringLiteral("record %1").arg(other) }));
    // Compares the id as well, so the row left is the original copy and not one made anew under
    // the same title.
    EXPECT_EQ(await(db().selectFirst<ArticlesTable>({ .where = ArticlesTable::sourceType == s("EPUB_BOOK") }))->id,
        serviceCopy);
    ASSERT_TRUE(waitUntil([this] { return own()->state() == s("empty"); }));
    EXPECT_TRUE(waitUntil([&] { return added(publicView) == QStringList({ s("Service Two") }); }));
}

TEST_F(MaterialCentreTest, AddToNotesTwiceQuicklyImportsOnce)
{
    reply("GET", "/materials",
        Json::array({ Json { { "id", 41 }, { "name", "Public Book" }, { "type", "BOOK" }, { "scope", "PUBLIC" },
            { "fileSuffix", "epub" } } }));
    reply("GET", "/materials/41/chapters",
        Json::array({ Json { { "id", 1 }, { "materialId", 41 }, { "title", "One" }, { "content", "# One" },
                          { "sortOrder", 1 } },
            Json { { "id", 2 }, { "materialId", 41 }, { "title", "Two" }, { "content", "" }, { "sortOrder", 2 } } }));
    // Chapter 2 comes with empty content in the list above, so its text has to be fetched by
    // itself. Chapter 1 brings its own.
    reply("GET", "/materials/chapters/2/content", "# Two from the service");
    start();
    openHome();
    MaterialListView* view = centre()->publicView();
    ASSERT_TRUE(waitUntil([view] { return view->state() == s("grid"); }));
    auto* button = qobject_cast<AddToNotebookButton*>(madeCards(view)[0]->actionButton());
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), s("加入笔记库"));
    button->importToNotebook();
    // No event is handled between the two calls, so the second finds the first still running and
    // must do nothing. One request for the chapters, one read record and two chapters prove it
    // below.
    button->importToNotebook();
    EXPECT_TRUE(button->isImporting());
    EXPECT_EQ(button->text(), s("导入中…"));
    OverlayHost* host = harness->app().overlays();
    ASSERT_TRUE(waitUntil([host] { return host->modalCount() == 1; }));
    EXPECT_EQ(stub.requestsTo("/api/materials/41/chapters").size(), 1u);
    // The dialog appears once the copy is finished, so the tables can be read without a further
    // wait.
    EXPECT_EQ(await(db().select<UserBookReadRecordsTable>()).size(), 1u);
    const auto chapters
        = await(db().select<ArticlesTable>({ .where = ArticlesTable::sourceType == s("EPUB_CHAPTER") }));
    EXPECT_EQ(chapters.size(), 2u);
    ASSERT_TRUE(waitUntil([button] { return button->isAdded(); }));
    EXPECT_EQ(button->text(), s("已加入笔记库"));
    EXPECT_FALSE(button->isEnabled());
    // Raising this counter is how the import tells the notes side that there is something new to
    // load.
    EXPECT_GE(container().read(notesRefreshCounter), 1);

    // "查看笔记库" goes to the notes tab.
    EXPECT_TRUE(pressDialogButton(host, s("查看笔记库")));
    ASSERT_TRUE(waitUntil([this] { return harness->router().location() == s("/notes"); }));
}

TEST_F(MaterialCentreTest, AddToNotesWithoutChaptersFailsAndCanBePressedAgain)
{
    reply("GET", "/materials",
        Json::array({ Json { { "id", 42 }, { "name", "Empty" }, { "type", "BOOK" }, { "scope", "PUBLIC" } } }));
    // The request itself succeeds with an empty list, so it is the lack of chapters that counts as
    // the failure.
    reply("GET", "/materials/42/chapters", Json::array());
    start();
    openHome();
    MaterialListView* view = centre()->publicView();
    ASSERT_TRUE(waitUntil([view] { return view->state() == s("grid"); }));
    auto* button = qobject_cast<AddToNotebookButton*>(madeCards(view)[0]->actionButton());
    button->click();
    ASSERT_TRUE(waitUntil([this] { return !snackBar().isEmpty(); }));
    EXPECT_EQ(snackBar(), s("导入失败：Exception: 未获取到书籍章节数据"));
    // After a failure the button must leave its importing state, or the learner could not try
    // again.
    EXPECT_FALSE(button->isImporting());
    EXPECT_TRUE(button->isEnabled());
}

// A card's add button acts for the learner whose card it is (the key it was made with), never for
// whoever holds the session when it is pressed: pressed once another learner holds it, it copies
// nothing for anybody and says the account was switched.
TEST_F(MaterialCentreTest, AnAddButtonCopiesOnlyForTheLearnerOfItsCard)
{
    reply("GET", "/materials",
        Json::array({ Json { { "id", 41 }, { "name", "Public Book" }, { "type", "BOOK" }, { "scope", "PUBLIC" },
            { "fileSuffix", "epub" } } }));
    reply("GET", "/materials/41/chapters",
        Json::array({ Json {
            { "id", 1 }, { "materialId", 41 }, { "title", "One" }, { "content", "# One" }, { "sortOrder", 1 } } }));
    start();
    openHome();
    MaterialListView* view = centre()->publicView();
    ASSERT_TRUE(waitUntil([view] { return view->state() == s("grid"); }));
    // Made by hand with the key of the learner signed in now, so the test holds a button of the
    // first learner whatever the list does with its own cards after the switch.
    auto* button = new AddToNotebookButton(
        madeCards(view)[0]->material(), PageContext::of(homePage()), learnerKeyOf(container()), homePage());
    ASSERT_FALSE(button->isAdded());

    // The service session and the app's own session state are both moved to the other learner
    // before the press. The button still carries the old key, and that difference is what stops
    // it.
    service->switchTo(SessionSnapshot::local());
    container()
        .notifier(sessionControllerProvider)
        .setState(AsyncValue<SessionSnapshot>::data(SessionSnapshot::local()));
    button->click();
    // Waits for the end of the attempt and not for the message, so the empty tables below are read
    // after all its work.
    ASSERT_TRUE(waitUntil([button] { return !button->isImporting(); }));
    EXPECT_EQ(snackBar(), s("导入失败：登录的账号已切换，请求未发送"));
    // Read without an owner filter: a copy made for either of the two learners would be found.
    EXPECT_TRUE(await(db().select<ArticlesTable>()).empty());
    EXPECT_TRUE(await(db().select<UserBookReadRecordsTable>()).empty());
}

TEST_F(MaterialCentreTest, OpeningForASignedInLearnerCopiesServerMaterialsOnce)
{
    // The stub gives this answer for the path whatever the scope asked for, so the public list and
    // the learner's own materials both get these two.
    reply("GET", "/materials",
        Json::array({ Json { { "id", 51 }, { "name", "Server One" }, { "type", "BOOK" }, { "fileSuffix", "epub" },
                          { "sourceType", "upload_file" } },
            Json { { "id", 52 }, { "name", "Server Two" }, { "type", "ARTICLE" }, { "sourceType", "remote_url" } } }));
    start(signedInSession());
    openHome();
    centre()->setCurrentTab(1);
    // The own list shows what is in the local database, so two cards here mean that both materials
    // have been copied.
    ASSERT_TRUE(waitUntil([this] { return own()->grid()->materials().size() == 2u; }));
    // Opened again: nothing is copied twice.
    harness->router().go(s("/community"));
    harness->settle();
    auto* second = new HomePage(PageContext::of(homePage()));
    harness->settle(10);
    // The second page must have asked the service before the rows are counted. Without this wait,
    // two rows would not show that a repeated copy was avoided.
    ASSERT_TRUE(waitUntil([this] { return stub.requestsTo("/api/materials").size() >= 3u; }));
    harness->settle(10);
    const auto rows = await(db().select<UserMaterialsTable>());
    EXPECT_EQ(rows.size(), 2u);
    // Made with new and given no parent here, so the test has to delete it, and does so while the
    // app it uses still runs.
    delete second;
}

TEST_F(MaterialCentreTest, TheLocalLearnerAsksTheServiceForNoOwnMaterials)
{
    reply("GET", "/materials", Json::array());
    start(SessionSnapshot::local());
    openHome();
    // Gives a request for own materials time to be sent, since the loop can judge only what has
    // reached the stub by then.
    harness->settle(10);
    for (const StubRequest& request : stub.requestsTo("/api/materials")) {
        // The public list is asked for with this scope. A request for the learner's own materials
        // would carry another scope or none, and fail here.
        EXPECT_EQ(request.param("scope"), std::optional<std::string>("PUBLIC"));
    }
}
