// A screen closed while its copy of a book or its import of a web page waits: the work ends without
// touching the screen or showing anything for it; the overlay host closed instead leaves the screen
// idle again without a word, and the navigator closed leaves the answer to its success dialog
// without a page to go to. The copy of a book goes on to its end for the
// learner who pressed (the book lands in the notes library, or nothing does when the copy fails);
// a web page import is given up with its page and stores nothing, also when its learner has gone
// meanwhile.
#include "sync/account_switch_fixture.h"

#include "features/books/books_providers.h"
#include "features/books/presentation/book_reader_page.h"
#include "features/books/presentation/material_web_view_page.h"
#include "features/home/presentation/add_to_notebook_button.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

enum class ClosedScreen { reader, card, webPage };

struct ClosedCase {
    const char* name;
    ClosedScreen screen;
    // The request the work waits on; none: the lane of the book's first chapter note.
    const char* method = "";
    const char* path = "";
    // The held request is answered with a failure.
    bool fails = false;
    // The service cannot crawl the page, so it is fetched here.
    bool crawlFails = false;
    // Anna's session ends, and Ben's begins, while the work waits.
    bool switches = false;
    // The overlay host closes instead of the screen.
    bool overlaysClose = false;
    // The navigator closes instead of the screen; the learner then answers the copy's success dialog
    // with "查看笔记库".
    bool navigatorCloses = false;
    // What is stored in the end, one a line.
    const char* stored = "";
};

std::ostream& operator<<(std::ostream& out, const ClosedCase& c)
{
    return out << c.name;
}

constexpr qint64 kBook = 31;

// A navigator that counts, outside itself, the pages it is asked to go to: a call made through a
// pointer it outlived still shows.
class CountingNavigator final : public Navigator {
public:
    explicit CountingNavigator(std::shared_ptr<int> goes)
        : _goes(std::move(goes))
    {
    }
    void go(const QString&, std::any) override { ++*_goes; }
    QCoro::Task<std::optional<std::any>> push(const QString&, std::any) override
    {
        ++*_goes;
        co_return std::nullopt;
    }
    void replace(const QString&, std::any) override { ++*_goes; }
    bool canPop() const override { return false; }
    void pop(std::optional<std::any>) override { }
    QCoro::Task<std::optional<std::any>> pushView(PageViewBuilder, const QWidget*) override
    {
        ++*_goes;
        co_return std::nullopt;
    }
    void replaceView(PageViewBuilder) override { ++*_goes; }

private:
    std::shared_ptr<int> _goes;
};

class ScreenClosedTest : public WebScreenSwitchTest, public ::testing::WithParamInterface<ClosedCase> {
protected:
    void serve(const ClosedCase& c)
    {
        serveByToken(stub, "GET", "/api/materials/31/chapters", [](const Holdings& h) {
            return Json::array({ { { "id", 1 }, { "materialId", kBook }, { "title", "One" },
                                     { "content", marked(h, " chapter one") }, { "sortOrder", 1 } },
                { { "id", 2 }, { "materialId", kBook }, { "title", "Two" }, { "content", marked(h, " chapter two") },
                    { "sortOrder", 2 } } });
        });
        if (c.crawlFails) {
            stub.onJson("POST", "/api/articles/crawl", Json { { "code", 500 }, { "message", "cannot crawl" } });
        } else {
            serveByToken(stub, "POST", "/api/articles/crawl", [](const Holdings& h) {
                return Json { { "title", marked(h, " page") }, { "content", marked(h, " crawled") } };
            });
        }
        stub.on("GET", "/anna-page", [](const StubRequest&) {
            return StubResponse::text("<html><head><title>anna page</title></head><body><article><p>"
                    + std::string(90, 'a') + " anna article</p></article></body></html>",
                "text/html");
        });
    }

    // What the work stored: the rows of the tables it writes and the note files, one a line.
    std::string stored()
    {
        QStringList found;
        const SqlResult rows = await(db()->selectRaw(QStringLiteral(
            "SELECT 'article ' || coalesce(title, '') || ' of ' || coalesce(user_id, '') FROM articles "
            "UNION ALL SELECT 'folder ' || name || ' of ' || coalesce(user_id, '') FROM folders "
            "UNION ALL SELECT 'read record ' || book_id || ' of ' || user_id FROM user_book_read_records")));
        for (int row = 0; row < rows.size(); ++row) {
            found << rows.value(row, 0).toText();
        }
        for (const QString& file : QDir(notesFolder()).entryList(QDir::Files)) {
            found << QStringLiteral("file ") + noteText(file.chopped(3));
        }
        return found.join(QLatin1Char('\n')).toStdString();
    }
};

TEST_P(ScreenClosedTest, TheWorkEndsWithoutWhatClosedAndStoresWhatItsLearnerAskedFor)
{
    const ClosedCase& c = GetParam();
    serve(c);
    signIn(kAnna);
    SwitchScreen screen(container.get(), clock);
    const auto goes = std::make_shared<int>(0);
    QPointer<CountingNavigator> navigator;
    if (c.navigatorCloses) {
        navigator = new CountingNavigator(goes);
        screen.context.navigator = navigator.data();
    }

    // The screen, ready for its work.
    QPointer<QWidget> shown;
    BookReaderPage* reader = nullptr;
    AddToNotebookButton* card = nullptr;
    MaterialWebViewPage* webPage = nullptr;
    LearningMaterial material;
    material.id = kBook;
    material.name = QStringLiteral("anna book");
    material.scope = QStringLiteral("PUBLIC");
    switch (c.screen) {
    case ClosedScreen::reader:
        shown = reader = screen.place(new BookReaderPage(kBook, material.name, screen.context, screen.page));
        ASSERT_TRUE(waitUntil([&] { return reader->state() == QStringLiteral("chapters"); }));
        break;
    case ClosedScreen::card:
        shown = card = screen.place(new AddToNotebookButton(material, screen.context, screen.page));
        break;
    case ClosedScreen::webPage:
        material.id = 12;
        material.url = stub.origin() + QStringLiteral("/anna-page");
        shown = webPage = screen.place(new MaterialWebViewPage(material, screen.context, screen.page));
        break;
    }

    // The work starts and waits.
    const std::shared_ptr<StubHold> held = *c.path ? stub.hold(c.method, c.path, 1) : nullptr;
    std::optional<KeyedAsyncLock::Guard> lane;
    const QString firstChapter = QStringLiteral("11_%1_1").arg(clock->nowMs());
    if (!held) {
        lane.emplace(holdLane(firstChapter));
    }
    std::optional<QCoro::Task<>> running;
    if (reader) {
        running.emplace(reader->importToNotebook());
    } else if (card) {
        running.emplace(card->importToNotebook());
    } else {
        running.emplace(webPage->doImport());
        ASSERT_EQ(screen.overlays->modalCount(), 1) << "the import's progress shows";
    }
    if (held) {
        ASSERT_TRUE(waitUntil([&] { return held->waiting() == 1; })) << "the work waits on " << c.path;
    } else {
        ASSERT_TRUE(laneWaiters(firstChapter, 1)) << "the copy waits for its first chapter's lane";
    }

    // The screen (or the overlay host, or the navigator) closes, then the work goes on to its end.
    if (c.overlaysClose) {
        delete screen.overlays;
        screen.overlays = nullptr;
    } else if (c.navigatorCloses) {
        delete navigator.data();
        ASSERT_TRUE(navigator.isNull());
    } else {
        delete shown.data();
        ASSERT_TRUE(shown.isNull());
    }
    if (c.switches) {
        switchToBen();
    }
    if (c.fails) {
        stub.onJson(c.method, c.path, Json { { "code", 500 }, { "message", "broken" } });
    }
    if (held) {
        held->release();
    } else {
        lane.reset();
    }
    if (c.navigatorCloses) {
        // The copy ends with its success dialog; the learner asks to see the notes.
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<AlertDialog*>(screen.overlays->topModalContent()); }));
        auto* done = qobject_cast<AlertDialog*>(screen.overlays->topModalContent());
        done->button(1)->click();
        await(std::move(*running));
        EXPECT_EQ(*goes, 0) << "a closed navigator was asked to go";
        EXPECT_EQ(screen.overlays->modalCount(), 0);
        EXPECT_EQ(stored(), c.stored);
        return;
    }
    await(std::move(*running));

    if (screen.overlays) {
        EXPECT_EQ(screen.overlays->modalCount(), 0) << "a dialog shows for a closed screen";
        EXPECT_EQ(screen.overlays->currentSnackBarText(), QString()) << "a closed screen tells of its work";
    } else if (reader) {
        EXPECT_TRUE(reader->addButton()->isEnabled()) << "the reader still shows the copy under way";
    } else if (card) {
        EXPECT_FALSE(card->isImporting()) << "the card still shows the copy under way";
    }
    EXPECT_EQ(stored(), c.stored);
}

// The copy of Anna's book as the reader or the material card leaves it, the screen open or not.
constexpr const char* kAnnasCopy = "article anna book of 11\n"
                                   "article One of 11\n"
                                   "article Two of 11\n"
                                   "folder 书籍阅读 of 11\n"
                                   "read record 31 of 11\n"
                                   "file anna chapter one\n"
                                   "file anna chapter two";

INSTANTIATE_TEST_SUITE_P(EveryScreenAndWait, ScreenClosedTest,
    ::testing::Values(ClosedCase { .name = "reader_copy_lane", .screen = ClosedScreen::reader, .stored = kAnnasCopy },
        ClosedCase { .name = "card_chapters",
            .screen = ClosedScreen::card,
            .method = "GET",
            .path = "/api/materials/31/chapters",
            .stored = kAnnasCopy },
        ClosedCase { .name = "card_copy_lane", .screen = ClosedScreen::card, .stored = kAnnasCopy },
        ClosedCase { .name = "reader_copy_lane_overlays",
            .screen = ClosedScreen::reader,
            .overlaysClose = true,
            .stored = kAnnasCopy },
        ClosedCase { .name = "card_chapters_overlays",
            .screen = ClosedScreen::card,
            .method = "GET",
            .path = "/api/materials/31/chapters",
            .overlaysClose = true,
            .stored = kAnnasCopy },
        ClosedCase { .name = "reader_copy_lane_navigator",
            .screen = ClosedScreen::reader,
            .navigatorCloses = true,
            .stored = kAnnasCopy },
        ClosedCase { .name = "card_chapters_navigator",
            .screen = ClosedScreen::card,
            .method = "GET",
            .path = "/api/materials/31/chapters",
            .navigatorCloses = true,
            .stored = kAnnasCopy },
        ClosedCase { .name = "card_chapters_failing_overlays",
            .screen = ClosedScreen::card,
            .method = "GET",
            .path = "/api/materials/31/chapters",
            .fails = true,
            .overlaysClose = true },
        ClosedCase { .name = "card_chapters_failing",
            .screen = ClosedScreen::card,
            .method = "GET",
            .path = "/api/materials/31/chapters",
            .fails = true },
        ClosedCase {
            .name = "web_crawl", .screen = ClosedScreen::webPage, .method = "POST", .path = "/api/articles/crawl" },
        ClosedCase { .name = "web_fetched_here",
            .screen = ClosedScreen::webPage,
            .method = "GET",
            .path = "/anna-page",
            .crawlFails = true },
        ClosedCase { .name = "web_crawl_learner_gone",
            .screen = ClosedScreen::webPage,
            .method = "POST",
            .path = "/api/articles/crawl",
            .switches = true }),
    [](const ::testing::TestParamInfo<ClosedCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestrine::test
