// A screen closed while its copy of a book or its import of a web page waits: the work ends without
// touching the screen or showing anything for it; the overlay host closed instead leaves the screen
// idle again without a word, and the navigator closed leaves the answer to its success dialog
// without a page to go to. The copy of a book goes on to its end for the
// learner who pressed (the book lands in the notes library, or nothing does when the copy fails);
// a web page import is given up with its page and stores nothing, also when its learner has gone
// meanwhile (rows of the switch runner).
#include "sync/account_switch_runner.h"

#include "features/books/books_providers.h"
#include "features/books/presentation/book_reader_page.h"
#include "features/books/presentation/material_web_view_page.h"
#include "features/home/presentation/add_to_notebook_button.h"
#include "shared/widgets/alert_dialog.h"

#include <QPointer>

#include <gtest/gtest.h>

namespace kestrine::test::closed_switch {

constexpr qint64 kBook = 31;

// The copy of Anna's book as the reader or the material card leaves it, the screen open or not.
constexpr const char* kAnnasCopy = "article anna book of 11\n"
                                   "article One of 11\n"
                                   "article Two of 11\n"
                                   "folder 书籍阅读 of 11\n"
                                   "read record 31 of 11\n"
                                   "file anna chapter one\n"
                                   "file anna chapter two";

void serve(SwitchRun& run, bool crawlFails)
{
    serveByToken(run.stub, "GET", "/api/materials/31/chapters", [](const Holdings& h) {
        return Json::array({ { { "id", 1 }, { "materialId", kBook }, { "title", "One" },
                                 { "content", marked(h, " chapter one") }, { "sortOrder", 1 } },
            { { "id", 2 }, { "materialId", kBook }, { "title", "Two" }, { "content", marked(h, " chapter two") },
                { "sortOrder", 2 } } });
    });
    if (crawlFails) {
        run.stub.onJson("POST", "/api/articles/crawl", Json { { "code", 500 }, { "message", "cannot crawl" } });
    } else {
        serveByToken(run.stub, "POST", "/api/articles/crawl", [](const Holdings& h) {
            return Json { { "title", marked(h, " page") }, { "content", marked(h, " crawled") } };
        });
    }
    run.stub.on("GET", "/anna-page", [](const StubRequest&) {
        return StubResponse::text("<html><head><title>anna page</title></head><body><article><p>" + std::string(90, 'a')
                + " anna article</p></article></body></html>",
            "text/html");
    });
}

// What the work stored: the rows of the tables it writes and the note files, one a line.
std::string stored(SwitchRun& run)
{
    QStringList found;
    const SqlResult rows = await(run.db()->selectRaw(
        QStringLiteral("SELECT 'article ' || coalesce(title, '') || ' of ' || coalesce(user_id, '') FROM articles "
                       "UNION ALL SELECT 'folder ' || name || ' of ' || coalesce(user_id, '') FROM folders "
                       "UNION ALL SELECT 'read record ' || book_id || ' of ' || user_id FROM user_book_read_records")));
    for (int row = 0; row < rows.size(); ++row) {
        found << rows.value(row, 0).toText();
    }
    for (const QString& file : QDir(run.notesFolder()).entryList(QDir::Files)) {
        found << QStringLiteral("file ") + run.noteText(file.chopped(3));
    }
    return found.join(QLatin1Char('\n')).toStdString();
}

enum class ClosedScreen { reader, card, webPage };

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

struct Closing {
    ClosedScreen screen;
    // The held request is answered with a failure.
    bool fails = false;
    // The overlay host closes instead of the screen.
    bool overlaysClose = false;
    // The navigator closes instead of the screen; the learner then answers the copy's success dialog
    // with "查看笔记库".
    bool navigatorCloses = false;
    // What is stored in the end, one a line.
    const char* stored = "";
};

void start(SwitchRun& run, Closing c)
{
    auto* screen = run.keep(std::make_unique<SwitchScreen>(run.container.get(), run.clock));
    const auto goes = std::make_shared<int>(0);
    QPointer<CountingNavigator> navigator;
    if (c.navigatorCloses) {
        navigator = new CountingNavigator(goes);
        screen->context.navigator = navigator.data();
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
        shown = reader = screen->place(
            new BookReaderPage(kBook, locations::BookPlace::service, material.name, screen->context, screen->page));
        ASSERT_TRUE(waitUntil([&] { return reader->state() == QStringLiteral("chapters"); }));
        break;
    case ClosedScreen::card:
        shown = card = screen->place(
            new AddToNotebookButton(material, screen->context, learnerKeyOf(*run.container), screen->page));
        break;
    case ClosedScreen::webPage:
        material.id = 12;
        material.url = run.stub.origin() + QStringLiteral("/anna-page");
        shown = webPage = screen->place(new MaterialWebViewPage(material, screen->context, screen->page));
        break;
    }

    // The work starts and waits.
    run.holdTheWait();
    if (!run.held) {
        run.laneKey = QStringLiteral("11_%1_1").arg(run.clock->nowMs());
        run.lane.emplace(run.holdLane(run.laneKey));
    }
    run.mark = run.stub.requests().size();
    if (reader) {
        run.running.emplace(reader->importToNotebook());
    } else if (card) {
        run.running.emplace(card->importToNotebook());
    } else {
        run.running.emplace(webPage->doImport());
        ASSERT_EQ(screen->overlays->modalCount(), 1) << "the import's progress shows";
    }

    // The screen (or the overlay host, or the navigator) closes, then the work goes on to its end.
    run.close = [screen, shown, navigator, c] {
        if (c.overlaysClose) {
            delete screen->overlays;
            screen->overlays = nullptr;
        } else if (c.navigatorCloses) {
            delete navigator.data();
            ASSERT_TRUE(navigator.isNull());
        } else {
            delete shown.data();
            ASSERT_TRUE(shown.isNull());
        }
    };
    if (c.fails) {
        run.passed = [&run] {
            const SwitchRow& row = run.GetParam();
            run.stub.onJson(row.method, row.path, Json { { "code", 500 }, { "message", "broken" } });
        };
    }
    if (c.navigatorCloses) {
        // The copy ends with its success dialog; the learner asks to see the notes.
        run.answer = [screen] {
            ASSERT_TRUE(waitUntil([&] { return qobject_cast<AlertDialog*>(screen->overlays->topModalContent()); }));
            qobject_cast<AlertDialog*>(screen->overlays->topModalContent())->button(1)->click();
        };
    }
    run.expect = [&run, screen, reader, card, goes, c] {
        EXPECT_EQ(*goes, 0) << "a closed navigator was asked to go";
        if (screen->overlays) {
            EXPECT_EQ(screen->overlays->modalCount(), 0) << "a dialog shows for a closed screen";
            EXPECT_EQ(screen->overlays->currentSnackBarText(), QString()) << "a closed screen tells of its work";
        } else if (reader) {
            EXPECT_TRUE(reader->addButton()->isEnabled()) << "the reader still shows the copy under way";
        } else if (card) {
            EXPECT_FALSE(card->isImporting()) << "the card still shows the copy under way";
        }
        EXPECT_EQ(stored(run), c.stored);
    };
}

SwitchRow closedRow(const char* name, Closing closing, const char* method = "", const char* path = "",
    bool crawlFails = false, SwitchPass pass = SwitchPass::screenCloses)
{
    return SwitchRow { .name = name,
        .hold = *path ? SwitchHold::request : SwitchHold::noteLane,
        .method = method,
        .path = path,
        .pass = pass,
        .serve = [crawlFails](SwitchRun& run) { serve(run, crawlFails); },
        .start = [closing](SwitchRun& run) { start(run, closing); },
        .holdsLater = true,
        .nextSessions = false };
}

} // namespace kestrine::test::closed_switch

namespace kestrine::test {

std::vector<SwitchRow> closedScreenSwitchRows()
{
    using namespace closed_switch;
    constexpr const char* kChapters = "/api/materials/31/chapters";
    return {
        closedRow("closed_reader_copy_lane", { .screen = ClosedScreen::reader, .stored = kAnnasCopy }),
        closedRow("closed_card_chapters", { .screen = ClosedScreen::card, .stored = kAnnasCopy }, "GET", kChapters),
        closedRow("closed_card_copy_lane", { .screen = ClosedScreen::card, .stored = kAnnasCopy }),
        closedRow("closed_reader_copy_lane_overlays",
            { .screen = ClosedScreen::reader, .overlaysClose = true, .stored = kAnnasCopy }),
        closedRow("closed_card_chapters_overlays",
            { .screen = ClosedScreen::card, .overlaysClose = true, .stored = kAnnasCopy }, "GET", kChapters),
        closedRow("closed_reader_copy_lane_navigator",
            { .screen = ClosedScreen::reader, .navigatorCloses = true, .stored = kAnnasCopy }),
        closedRow("closed_card_chapters_navigator",
            { .screen = ClosedScreen::card, .navigatorCloses = true, .stored = kAnnasCopy }, "GET", kChapters),
        closedRow("closed_card_chapters_failing_overlays",
            { .screen = ClosedScreen::card, .fails = true, .overlaysClose = true }, "GET", kChapters),
        closedRow("closed_card_chapters_failing", { .screen = ClosedScreen::card, .fails = true }, "GET", kChapters),
        closedRow("closed_web_crawl", { .screen = ClosedScreen::webPage }, "POST", "/api/articles/crawl"),
        closedRow("closed_web_fetched_here", { .screen = ClosedScreen::webPage }, "GET", "/anna-page", true),
        closedRow("closed_web_crawl_learner_gone", { .screen = ClosedScreen::webPage }, "POST", "/api/articles/crawl",
            false, SwitchPass::screenClosesThenBen),
    };
}

} // namespace kestrine::test
