// The book reader on the real root view: local and service books, the table of contents at both
// widths, pictures, speech, the copy into the notes library and the reading minutes.
#include "home/book_reader_fixture.h"

#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "core/session/account_guard.h"
#include "core/text/encoding.h"
#include "features/books/books_providers.h"
#include "features/books/presentation/book_chapter_images.h"
#include "features/books/presentation/book_chapter_view.h"
#include "features/books/presentation/book_image_object.h"
#include "features/books/presentation/book_reader_drawer.h"
#include "features/books/presentation/book_reader_page.h"
#include "features/books/presentation/book_reader_toc.h"
#include "features/notes/notes_providers.h"
#include "features/notes/presentation/library/notes_left_panel.h"
#include "features/notes/presentation/library/notes_row.h"
#include "features/notes/presentation/library/notes_row_list.h"
#include "features/reader/reader_providers.h"
#include "shared/markdown/markdown_view.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/linear_progress_bar.h"
#include "shared/widgets/overlay_host.h"
#include "shared/widgets/page_app_bar.h"
#include "support/app_harness.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

using namespace kestrine;
using namespace kestrine::test;

namespace {

TEST_F(BookReaderTest, ALocalBookWithItsContentsBesideTheTextFrom720AndInADrawerBelow)
{
    // 720 is the narrowest width that still shows the contents beside the text. The test starts
    // exactly there and later shrinks by one pixel to 719, so both sides of the limit are pinned.
    start(SessionSnapshot::local(), QSize(720, 800));
    const qint64 id = addLocalBook({ { s("第一章"), s("# One\n\nFirst text.") }, { s("第二章"), s("Second text.") } });
    openLocalReader(id, LearningMaterial { .id = id, .name = s("Local Book") });
    BookReaderPage* reader = page();
    ASSERT_EQ(reader->state(), s("chapters"));
    EXPECT_TRUE(reader->isLocalBook());
    EXPECT_EQ(reader->width(), 720);
    EXPECT_TRUE(reader->isWide());
    EXPECT_TRUE(reader->tocPanel()->isVisible());
    EXPECT_EQ(reader->tocPanel()->width(), 220);
    EXPECT_EQ(reader->tocPanel()->heading(), s("目录"));
    EXPECT_FALSE(reader->contentsButton()->isVisible());
    EXPECT_EQ(reader->appBar()->titleLabel()->text(), s("第一章"));
    EXPECT_EQ(reader->tocPanel()->list()->currentRow(), 0);
    BookChapterView* chapter = reader->chapterView();
    EXPECT_EQ(chapter->positionText(), s("1 / 2"));
    EXPECT_FALSE(chapter->previousButton()->isEnabled());
    EXPECT_TRUE(chapter->nextButton()->isEnabled());
    // Progress counts the open chapter as read: the first of two gives 1 / 2 = 0.5, and the second
    // gives 2 / 2 = 1.0.
    EXPECT_DOUBLE_EQ(*chapter->progress()->value(), 0.5);
    EXPECT_TRUE(chapter->text()->toPlainText().contains(s("First text.")));

    // A row of the panel goes to its chapter.
    QListWidget* rows = reader->tocPanel()->list();
    // The click goes to the viewport because visualItemRect answers in viewport coordinates.
    // Sending it to the list widget itself would shift the point by the frame.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(rows->item(1)).center());
    EXPECT_EQ(reader->currentIndex(), 1);
    EXPECT_EQ(reader->appBar()->titleLabel()->text(), s("第二章"));
    EXPECT_FALSE(chapter->nextButton()->isEnabled());
    EXPECT_DOUBLE_EQ(*chapter->progress()->value(), 1.0);
    chapter->previousButton()->click();
    EXPECT_EQ(reader->currentIndex(), 0);

    // The same page lives on across the resize: it swaps the panel for the contents button without
    // being opened again, which is why the pointers taken above are still used below.
    harness->resize(QSize(719, 800));
    EXPECT_EQ(reader->width(), 719);
    EXPECT_FALSE(reader->isWide());
    EXPECT_FALSE(reader->tocPanel()->isVisible());
    ASSERT_TRUE(reader->contentsButton()->isVisible());
    EXPECT_TRUE(reader->contentsButton()->isEnabled());
    EXPECT_EQ(reader->contentsButton()->toolTip(), s("目录"));
    EXPECT_EQ(reader->appBar()->backButton()->toolTip(), s("返回"));
    EXPECT_TRUE(reader->appBar()->backButton()->isVisible());

    // The drawer already exists before the button is pressed, and the press only opens it. It has
    // a contents list of its own, separate from the side panel's, so its rows are fetched anew.
    ASSERT_NE(reader->drawer(), nullptr);
    reader->contentsButton()->click();
    EXPECT_TRUE(reader->drawer()->isOpen());
    EXPECT_EQ(reader->drawer()->toc()->heading(), s("目录"));
    QListWidget* drawerRows = reader->drawer()->toc()->list();
    QTest::mouseClick(
        drawerRows->viewport(), Qt::LeftButton, {}, drawerRows->visualItemRect(drawerRows->item(1)).center());
    // Choosing a row in the drawer does two things, moving to the chapter and closing the drawer,
    // whereas the side panel stays where it is.
    EXPECT_EQ(reader->currentIndex(), 1);
    EXPECT_FALSE(reader->drawer()->isOpen());
    EXPECT_EQ(chapter->positionText(), s("2 / 2"));
}

TEST_F(BookReaderTest, AServiceBookFetchesMissingTextsAndKeepsTheListedOnesOnFailure)
{
    start();
    // A local row of that id that is no uploaded book leaves the book to the service.
    const qint64 id = insertMaterial(s("Web page"), s("ARTICLE"), s("url"), s("remote_url"));
    // Four chapters, one per case: 70 is listed with its text, 71 is listed empty and has a text
    // to fetch, 72 has a listed text whose fetch is set to fail, and 73 is empty both in the list
    // and when fetched.
    reply("GET", QStringLiteral("/materials/%1/chapters").arg(id).toStdString(),
        Json::array({ Json { { "id", 70 }, { "title", "One" }, { "content", "Listed" }, { "sortOrder", 1 } },
            Json { { "id", 71 }, { "title", "Two" }, { "content", "" }, { "sortOrder", 2 } },
            Json { { "id", 72 }, { "title", "Three" }, { "content", "Kept" }, { "filename", "c3.md" } },
            Json { { "id", 73 }, { "title", "Four" }, { "content", "" } } }));
    reply("GET", "/materials/chapters/71/content", Json("Fetched"));
    // Given through onJson because the answer must carry a failing code. Paths here are written
    // with the /api prefix, which the paths handed to reply leave out.
    stub.onJson("GET", "/api/materials/chapters/72/content", Json { { "code", 500 }, { "message", "gone" } });
    reply("GET", "/materials/chapters/73/content", Json());
    openReader(id);
    BookReaderPage* reader = page();
    ASSERT_EQ(reader->state(), s("chapters"));
    EXPECT_FALSE(reader->isLocalBook());
    QStringList texts;
    for (const PublicBookChapter& chapter : reader->chapters()) {
        texts << chapter.content;
    }
    // Chapter 71 takes the fetched text, 72 keeps "Kept" although its content address answers with
    // an error, and 73 ends empty without spoiling the rest of the book.
    EXPECT_EQ(texts, (QStringList { s("Listed"), s("Fetched"), s("Kept"), QString() }));
    // A chapter listed with its text costs no further request.
    EXPECT_TRUE(stub.requestsTo("/api/materials/chapters/70/content").empty());
    reader->goTo(3);
    EXPECT_EQ(reader->chapterView()->text()->toPlainText(), s("（本章暂无正文）"));
    // Valid indexes are 0 to 3 here. Both 4, one past the end, and -1 are ignored, so the reader
    // stays on chapter 3 instead of clamping or wrapping.
    reader->goTo(4);
    EXPECT_EQ(reader->currentIndex(), 3);
    reader->goTo(-1);
    EXPECT_EQ(reader->currentIndex(), 3);
}

// Ids of this machine's materials start at 1 as the service's do: the place the reader is told,
// never the number, decides which book opens.
TEST_F(BookReaderTest, AServiceBookAndALocalBookOfOneNumberEachOpenAsThemselves)
{
    start();
    // The id comes from the database and is then used for the service's stub as well, so the two
    // books really share one number. The dollar signs check that the text is shown literally.
    const qint64 id = addLocalBook({ { s("Only"), s("Local text $5 or $10") } });
    reply("GET", QStringLiteral("/materials/%1/chapters").arg(id).toStdString(),
        Json::array({ Json { { "id", 1 }, { "title", "Server" }, { "content", "Server text" } } }));
    const std::string chaptersPath = QStringLiteral("/api/materials/%1/chapters").arg(id).toStdString();
    // This material names the current learner as its owner and the service's names none. With no
    // place in the location, that owner is what can tell the reader to open this machine's book.
    const LearningMaterial mine {
        .id = id, .name = s("Local Book"), .owner = container().read(learnerGuardProvider).learner()
    };
    const LearningMaterial theService { .id = id, .name = s("Server Book") };
    struct Row {
        const char* what;
        std::optional<locations::BookPlace> place;
        std::any extra;
        const char* text;
    };
    // The second row sets the two hints against each other: the location says service, the
    // material says this machine, and the location wins. The last two rows leave the place out, so
    // first the material decides and then, with no material either, the service is the default.
    const std::vector<Row> rows {
        { "the service's, by its location", locations::BookPlace::service, theService, "Server text" },
        { "the service's, its location saying so beside this machine's material", locations::BookPlace::service, mine,
            "Server text" },
        { "this machine's, by its location", locations::BookPlace::thisMachine, mine, "Local text $5 or $10" },
        { "this machine's, by its material alone", std::nullopt, mine, "Local text $5 or $10" },
        { "a number alone: the service's", std::nullopt, std::any(), "Server text" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Requests pile up in the stub over the whole loop, so each row compares with the count
        // before it. Over the five rows the total goes 1, 2, 2, 2, 3, since the two local rows
        // must not ask the service at all.
        const size_t asked = stub.requestsTo(chaptersPath).size();
        if (row.place) {
            openReader(id, row.extra, *row.place);
        } else {
            // The location is written by hand because openReader passes a place on every call, and
            // these rows need one without it.
            harness->router().go(QStringLiteral("/books/%1/read").arg(id), row.extra);
            harness->settle();
            ASSERT_TRUE(waitUntil([this] { return page() && page()->state() != s("loading"); }));
        }
        ASSERT_EQ(page()->state(), s("chapters"));
        ASSERT_EQ(page()->chapters().size(), 1u);
        // Which book is expected follows from the row's text: the local one starts with "Local",
        // the service's with "Server".
        const bool local = QString::fromUtf8(row.text).startsWith(s("Local"));
        EXPECT_EQ(page()->isLocalBook(), local);
        EXPECT_EQ(stub.requestsTo(chaptersPath).size(), asked + (local ? 0 : 1));
        EXPECT_EQ(page()->chapterView()->text()->toPlainText(), s(row.text));
        if (local) {
            // One chapter: one of one, both buttons off, a full bar; the dollars stay text.
            BookChapterView* chapter = page()->chapterView();
            EXPECT_EQ(chapter->positionText(), s("1 / 1"));
            EXPECT_FALSE(chapter->previousButton()->isEnabled());
            EXPECT_FALSE(chapter->nextButton()->isEnabled());
            EXPECT_DOUBLE_EQ(*chapter->progress()->value(), 1.0);
        }
        // The page must be gone before the next row. Otherwise the next wait could find the old
        // page, already past "loading", and check the wrong book.
        leaveReader();
    }
}

// The chapters come back to a page that has gone: nothing of it is touched (under the sanitizers a
// touch is a use after free), and the book opens again as itself.
TEST_F(BookReaderTest, LeavingWhileTheChaptersAreOnTheirWayTouchesNothingOfTheGonePage)
{
    start();
    reply("GET", "/materials/9/chapters",
        Json::array({ Json { { "id", 90 }, { "title", "One" }, { "content", "Came late" } } }));
    // Holding the answer keeps the page in "loading" for as long as the test needs, so leaving in
    // the middle of the request doesn't depend on timing.
    const std::shared_ptr<StubHold> held = stub.hold("GET", "/api/materials/9/chapters", 1);
    harness->router().go(locations::bookReader(9, locations::BookPlace::service));
    harness->settle();
    // The request must have reached the stub before the page is left, or there would be no answer
    // on its way to a page that has gone.
    ASSERT_TRUE(waitUntil([&] { return held->waiting() == 1; }));
    ASSERT_EQ(page()->state(), s("loading"));
    leaveReader();
    held->release();
    // The second asking is answered after the first: by the time it shows, the first has come back.
    openReader(9);
    EXPECT_EQ(page()->state(), s("chapters"));
    EXPECT_EQ(page()->chapterView()->text()->toPlainText(), s("Came late"));
    // One request for each opening: the second page asks for itself and doesn't live on the answer
    // meant for the first.
    EXPECT_EQ(stub.requestsTo("/api/materials/9/chapters").size(), 2u);
}

TEST_F(BookReaderTest, AFailedLoadSaysSoAndShowsNoChapters)
{
    // The failure lies in the body's code, and its message comes back in the snack bar after the
    // failure's name: "boom" becomes "UnknownFailure: boom".
    stub.onJson("GET", "/api/materials/5/chapters", Json { { "code", 500 }, { "message", "boom" } });
    start();
    openReader(5);
    EXPECT_EQ(page()->state(), s("empty"));
    EXPECT_EQ(page()->findChild<QLabel*>(s("bookReaderEmpty"))->text(), s("暂无章节"));
    // No material was passed and no chapter loaded, so the title falls back to the general word
    // for reading.
    EXPECT_EQ(page()->appBar()->titleLabel()->text(), s("阅读"));
    EXPECT_FALSE(page()->speechButton()->isEnabled());
    ASSERT_TRUE(waitUntil([this] { return snackBar() == s("加载失败：UnknownFailure: boom"); }));
}

TEST_F(BookReaderTest, AnUploadedBookWithoutChapterRowsExplainsWhyItCannotBeAdded)
{
    start();
    // Only the material's row is inserted, with no chapter rows or files. The book still counts as
    // one of this machine.
    const qint64 id = insertMaterial(s("Synced"), s("EPUB"), s("epub"), s("upload_file"));
    openLocalReader(id);
    EXPECT_EQ(page()->state(), s("empty"));
    EXPECT_EQ(page()->drawer(), nullptr);
    // The button stays enabled on an empty book on purpose of the check below: pressing it is what
    // brings up the explanation.
    ASSERT_TRUE(page()->addButton()->isEnabled());
    page()->addButton()->click();
    ASSERT_TRUE(waitUntil([this] { return snackBar() == s("暂无章节，无法加入笔记库"); }));
    EXPECT_TRUE(articles().empty());
    // Having no chapters doesn't send a local book to the service, even though the service could
    // hold a book of the same number.
    EXPECT_TRUE(stub.requestsTo(QStringLiteral("/api/materials/%1/chapters").arg(id).toStdString()).empty());
}

TEST_F(BookReaderTest, ReadingMinutesOfAServiceBookAreReportedWhenThePageCloses)
{
    reply("GET", "/materials/8/chapters", Json::array({ Json { { "id", 1 }, { "title", "A" }, { "content", "a" } } }));
    reply("GET", "/materials/9/chapters", Json::array({ Json { { "id", 2 }, { "title", "B" }, { "content", "b" } } }));
    stub.onJson("POST", "/api/materials/9/reading-time", Json { { "code", 500 }, { "message", "ignored" } });
    start();
    // 59 seconds: nothing.
    openReader(8);
    // The reading time follows the test's clock, so it is moved forward while the page is open and
    // no real time passes. Whole minutes count: 59 / 60 gives 0, and a zero is not sent.
    clock->advance(std::chrono::seconds(59));
    leaveReader();
    // 2 minutes 59 seconds: 2, and the failure is dropped without a word.
    openReader(9);
    // 179 / 60 is 2 with 59 seconds left over, and the rest is dropped, not rounded up to 3.
    clock->advance(std::chrono::seconds(179));
    leaveReader();
    ASSERT_TRUE(waitUntil([this] { return !readingReports().empty(); }));
    const std::vector<StubRequest> reports = readingReports();
    // Book 8 was left before book 9, so a single report, addressed to book 9, also shows that the
    // 59 seconds were not added to the next book.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].path, "/api/materials/9/reading-time");
    EXPECT_EQ(reports[0].json()["minutes"], 2);
    EXPECT_TRUE(snackBar().isEmpty());
}

TEST_F(BookReaderTest, ALocalBookReportsNoReadingTime)
{
    start();
    const qint64 id = addLocalBook({ { s("A"), s("a") } });
    openLocalReader(id);
    clock->advance(std::chrono::minutes(30));
    leaveReader();
    // A missing report can't be waited for, so a service book is read afterwards as a marker. Once
    // its report is in, a list of exactly one shows that the thirty local minutes sent nothing. 61
    // seconds make 1 minute.
    reply("GET", "/materials/4/chapters", Json::array({ Json { { "id", 1 }, { "title", "A" }, { "content", "a" } } }));
    openReader(4);
    clock->advance(std::chrono::seconds(61));
    leaveReader();
    ASSERT_TRUE(waitUntil([this] { return !readingReports().empty(); }));
    ASSERT_EQ(readingReports().size(), 1u);
    EXPECT_EQ(readingReports()[0].path, "/api/materials/4/reading-time");
    EXPECT_EQ(readingReports()[0].json()["minutes"], 1);
}

TEST_F(BookReaderTest, AddingABookAlreadyAddedShowsTheDialogAndImportsNothing)
{
    start(SessionSnapshot::local());
    const qint64 id = addLocalBook({ { s("A"), s("a") } });
    reply("GET", "/materials/12/chapters", Json::array({ Json { { "id", 1 }, { "title", "A" }, { "content", "a" } } }));
    // The learner's read record of a service book, and the learner's copy of a book of this machine.
    await(db().insert(UserBookReadRecordsCompanion::insert({ .userId = -1, .bookId = 12 }, {})));
    // The two books are recognised by different marks: the service's by a read record holding its
    // id, this machine's by an article whose syncId is "local_book_" and the material's id. The
    // learner is -1 in both, as a number in the record and as text in the article.
    const qint64 copy = await(db().insert(ArticlesCompanion::insert({ .sourceType = s("EPUB_BOOK") },
        { .userId = std::optional<QString>(s("-1")),
            .title = std::optional<QString>(s("Local Book")),
            .syncId = std::optional<QString>(QStringLiteral("local_book_%1").arg(id)) })));
    struct Row {
        const char* what;
        qint64 id;
        locations::BookPlace place;
    };
    for (const Row& row : { Row { "a service book", 12, locations::BookPlace::service },
             Row { "a book of this machine", id, locations::BookPlace::thisMachine } }) {
        SCOPED_TRACE(row.what);
        openReader(row.id, LearningMaterial { .id = row.id, .name = s("Local Book") }, row.place);
        page()->addButton()->click();
        ASSERT_TRUE(waitUntil([this] { return dialog() != nullptr; }));
        // The only article is still the one inserted above, with the same id. So neither pass
        // imported anything or replaced the copy, though the dialog looks the same as after a real
        // import.
        const std::vector<Article> rows = articles();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows.front().id, copy);
        QStringList texts;
        for (QLabel* label : dialog()->findChildren<QLabel*>()) {
            texts << label->text();
        }
        EXPECT_TRUE(texts.contains(s("已加入笔记库")));
        EXPECT_TRUE(texts.contains(s("章节内容已导入，可在全部笔记中阅读和批注。")));
        EXPECT_EQ(dialog()->button(0)->text(), s("留在阅读页"));
        EXPECT_EQ(dialog()->button(1)->text(), s("查看笔记库"));
        EXPECT_EQ(page()->addButton()->text(), s("加入笔记库"));
        // Button 1 leaves for the notes library. Waiting for the location lets the next pass start
        // from another page.
        dialog()->button(1)->click();
        ASSERT_TRUE(waitUntil([this] { return harness->router().location() == s("/notes"); }));
    }
}

TEST_F(BookReaderTest, ARouteWithoutItsMaterialAddsTheBookUnderTheNameReading)
{
    start();
    const qint64 id = addLocalBook({ { s("A"), s("alpha") }, { s("B"), s("beta") } });
    // Named by its location alone: the book of this machine of whoever opens it.
    openLocalReader(id);
    page()->addButton()->click();
    // Checked straight after the click, with no waiting in between: the button changes its text
    // and is disabled within the click itself, before the import has finished, so it can't be
    // pressed a second time meanwhile.
    EXPECT_EQ(page()->addButton()->text(), s("导入中…"));
    EXPECT_FALSE(page()->addButton()->isEnabled());
    ASSERT_TRUE(waitUntil([this] { return dialog() != nullptr; }));
    const std::vector<Article> rows = articles();
    // Two chapters and the book itself make three articles, and the book's own row comes first.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].sourceType, s("EPUB_BOOK"));
    // Without a material the reader has no name for the book, so the copy gets the same fallback
    // word that an untitled reader shows.
    EXPECT_EQ(rows[0].title, std::optional<QString>(s("阅读")));
    // Button 0 only closes the dialog. The reader stays open and its button can be used again.
    dialog()->button(0)->click();
    ASSERT_TRUE(waitUntil([this] { return dialog() == nullptr; }));
    EXPECT_NE(page(), nullptr);
    EXPECT_TRUE(page()->addButton()->isEnabled());
}

// The notes page was shown before the copy, so its lists were loaded without the book: the copy
// has them load again, and "查看笔记库" shows the book's folder as the dialog promises.
TEST_F(BookReaderTest, AddingTheBookReloadsTheNotesListsSoTheNotesPageShowsItsFolder)
{
    start();
    const qint64 id = addLocalBook({ { s("A"), s("alpha") }, { s("B"), s("beta") } });
    // Folder names and the panel's message rows go into one list, so "no folders yet" and a real
    // folder can be compared the same way. If the panel isn't there, the list is empty and the
    // waits below simply try again.
    const auto folderRows = [this] {
        QStringList shown;
        const auto* panel = harness->app().findChild<NotesLeftPanel*>();
        for (const NotesRow& row : panel ? panel->list()->rows() : std::vector<NotesRow>()) {
            if (row.kind == NotesRow::Kind::Folder || row.kind == NotesRow::Kind::Message) {
                shown << row.text;
            }
        }
        return shown;
    };
    harness->router().go(s("/notes"));
    // Waiting for the empty message proves that the lists were loaded before the import. Without
    // this step the notes page could load for the first time afterwards and show the folder with
    // no reload at all.
    ASSERT_TRUE(waitUntil([&] { return folderRows() == QStringList { s("暂无文件夹") }; }))
        << folderRows().join(u',').toStdString();
    // Kept as a starting value, because the test needs the counter to grow and not to reach a
    // certain number.
    const int refreshes = container().read(notesRefreshCounter);

    openLocalReader(id, LearningMaterial { .id = id, .name = s("Local Book") });
    page()->addButton()->click();
    ASSERT_TRUE(waitUntil([this] { return dialog() != nullptr; }));
    EXPECT_GT(container().read(notesRefreshCounter), refreshes);
    // Read while the dialog is still up, since page()->book() needs the reader page, which the
    // next click leaves.
    EXPECT_TRUE(await(container().future(bookCopiesProvider(learnerKeyOf(container())))).contains(page()->book()));
    dialog()->button(1)->click();
    ASSERT_TRUE(waitUntil([this] { return harness->router().location() == s("/notes"); }));
    EXPECT_TRUE(waitUntil([&] { return folderRows() == QStringList { s("书籍阅读") }; }))
        << folderRows().join(u',').toStdString();
}

TEST_F(BookReaderTest, SpeechReadsTheStrippedChapterAndAnEmptyOneSpeaksNothing)
{
    start();
    const qint64 id = addLocalBook({ { s("A"), s("## Title\n\n- one [two](http://x)") }, { s("B"), QString() } });
    openLocalReader(id);
    BookReaderPage* reader = page();
    EXPECT_EQ(reader->speechButton()->toolTip(), s("朗读本章"));
    reader->speechButton()->click();
    // The joining and simplified() make the check independent of how the text was cut: "Title" and
    // "one two" as separate chunks give the same result as one piece.
    ASSERT_TRUE(waitUntil([this] { return !speech->spokenTexts().isEmpty(); }));
    // The heading's words, then the item with the link reduced to its text (the engine gets them as chunks).
    EXPECT_EQ(speech->spokenTexts().join(QLatin1Char(' ')).simplified(), s("Title one two"));
    // The button's tooltip follows the speaking state, so the same button starts and stops. The
    // second press must wait until it has become the stop button.
    ASSERT_TRUE(waitUntil([reader] { return reader->speechButton()->toolTip() == s("停止朗读"); }));
    reader->speechButton()->click();
    ASSERT_TRUE(waitUntil([this] { return !container().read(readerTtsProvider).speaking; }));
    EXPECT_EQ(reader->speechButton()->toolTip(), s("朗读本章"));

    reader->goTo(1);
    EXPECT_EQ(reader->chapterView()->text()->toPlainText(), s("（本章暂无正文）"));
    // The engine's list keeps what was spoken earlier, so the count is taken first and must not
    // change. The placeholder on the screen belongs to the view and is not read aloud.
    const qsizetype spoken = speech->spokenTexts().size();
    reader->speechButton()->click();
    ASSERT_TRUE(waitUntil([this] { return !container().read(readerTtsProvider).speaking; }));
    EXPECT_EQ(speech->spokenTexts().size(), spoken);
}

TEST_F(BookReaderTest, PicturesComeFromTheBooksOwnFolderElseFromTheServiceAndFitTheWidth)
{
    start(SessionSnapshot::local(), QSize(1280, 800));
    const qint64 id = insertMaterial(s("Pictures"), s("EPUB"), s("epub"), s("upload_file"));
    const QString images = epubFolder() + QStringLiteral("/%1/images").arg(id);
    // The name holds a space, a percent sign and a Chinese character, so a picture is found only
    // if its address is decoded properly on the way to the file.
    const QString small = writeImage(images, s("a b%中.png"), QSize(40, 30));
    const QString wide = writeImage(images, s("wide.png"), QSize(3000, 300));
    const QString outside = writeImage(storage.documents() + s("/kestrine/covers"), s("c.png"), QSize(20, 20));
    // The slashes are put back after encoding so the address still reads as a path. "a b%中.png"
    // becomes "a%20b%25%E4%B8%AD.png".
    auto encoded = [](const QString& path) { return text::encodeUriComponent(path).replace(s("%2F"), s("/")); };
    const QString missing = images + s("/missing.png");
    // All four addresses go into one arg call, which fills the markers in a single pass. With
    // chained calls, the %20 or %25 inside an address already inserted would be taken for a
    // marker.
    const QString markdown = s("![s](%1)\n\n![w](%2)\n\n![o](%3)\n\n![m](%4)")
                                 .arg(encoded(small), encoded(wide), encoded(outside), encoded(missing));
    // The book is built by hand instead of with addLocalBook, because the chapter's text holds
    // picture paths that contain the book's id, and that id must exist before the text can be
    // written.
    await(db().insert(LocalEpubChaptersCompanion::insert(
        { .materialId = id, .title = s("Pics") }, { .sortOrder = 1, .filename = s("chapter_001.md") })));
    QDir().mkpath(epubFolder() + QStringLiteral("/%1").arg(id));
    QFile file(epubFolder() + QStringLiteral("/%1/chapter_001.md").arg(id));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(markdown.toUtf8());
    // The file object lives until the end of the test, so it is closed here to get the text onto
    // the disk before the reader opens it.
    file.close();

    openLocalReader(id);
    BookChapterImages* store = page()->images();
    ASSERT_TRUE(waitUntil([store] { return !store->isPending(); }));
    // Pictures are looked up by the address as it stands in the markdown, still encoded. The
    // stored image keeps its full size, and fitting it to the page is left to the layout.
    EXPECT_EQ(store->picture(encoded(small)).image.size(), QSize(40, 30));
    EXPECT_EQ(store->picture(encoded(wide)).image.size(), QSize(3000, 300));
    // Outside the book's pictures folder, and missing: asked of the service's origin (no picture there).
    EXPECT_TRUE(store->picture(encoded(outside)).failed);
    EXPECT_TRUE(store->picture(encoded(missing)).failed);
    EXPECT_EQ(stub.requestsTo(encoded(outside).toStdString()).size(), 1u);
    EXPECT_EQ(stub.requestsTo(encoded(missing).toStdString()).size(), 1u);
    for (const StubRequest& request : stub.requests()) {
        EXPECT_FALSE(request.header("satoken").has_value());
    }

    QTextDocument* document = page()->chapterView()->text()->document();
    // Finds the wide picture by walking the document's fragments and gives the width on offer at
    // its position. The answer is -1 if the picture isn't in the document, which fails the
    // comparisons with the viewport below.
    auto wideWidth = [document]() {
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (format.stringProperty(BookImageObject::kAddressProperty).contains(s("wide.png"))) {
                    return BookImageObject::availableWidth(document, it.fragment().position());
                }
            }
        }
        return -1.0;
    };
    const double before = wideWidth();
    EXPECT_NEAR(before, page()->chapterView()->text()->viewport()->width() - 40, 2);
    harness->resize(QSize(500, 800));
    const double after = wideWidth();
    EXPECT_LT(after, before);
    // The viewport is measured again after the resize, not worked out from the window. At 500 the
    // contents panel no longer takes its share, so the text doesn't shrink by the full 780 pixels.
    EXPECT_NEAR(after, page()->chapterView()->text()->viewport()->width() - 40, 2);
}

} // namespace
