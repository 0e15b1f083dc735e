/*
 * Drives the web material page inside the running app, with a fake browser view, a recording link
 * launcher and a stub HTTP server around it. A test sets the stub's routes first, then calls
 * open(), which starts the app and pushes the page; from there it emits the view's signals by hand
 * or starts an import. An import asks the crawl service first and fetches the page itself when the
 * service gives no usable content. Its outcome is read from the alert on top, the article rows and
 * the note files, and these are looked at only once the alert or the end of the import has been
 * waited for.
 */
#include "home/home_fixture.h"

#include "app/app_router.h"
#include "app/vellumix_app.h"
#include "core/navigation/locations.h"
#include "core/platform/platform_providers.h"
#include "features/books/presentation/material_web_import_progress.h"
#include "features/books/presentation/material_web_import_sheet.h"
#include "features/books/presentation/material_web_loading_cover.h"
#include "features/books/presentation/material_web_view_page.h"
#include "features/notes/notes_providers.h"
#include "shared/web/web_page_view.h"
#include "shared/web/web_view_providers.h"
#include "shared/widgets/alert_dialog.h"
#include "shared/widgets/overlay_host.h"
#include "support/wait.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUuid>

#include <future>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// A browser view that loads nothing: it records what it is asked and reports what a test says.
class FakeWebPageView final : public WebPageView {
public:
    using WebPageView::WebPageView;
    // Emits no signal, so the page stays in its loading state until the test emits loadFinished
    // itself.
    void load(const QUrl& url) override
    {
        loads.push_back(url);
        current = url;
    }
    void back() override { ++backs; }
    void forward() override { ++forwards; }
    void reload() override { ++reloads; }
    QUrl url() const override { return current; }
    // Zero means that no HTTP status is known, which the page words as a network failure; 404
    // gives the message with the status.
    int failedHttpStatus() const override { return httpStatus; }

    // Compared as a whole vector, so a second load of the same address would show up too.
    std::vector<QUrl> loads;
    int httpStatus = 0;
    // Tests also write it directly, to stand for a learner who has followed a link without the
    // page calling load().
    QUrl current;
    int backs = 0;
    int forwards = 0;
    int reloads = 0;
};

// Keeps the addresses in order and hands none to the system. Nothing is awaited in open(), so an
// address is recorded by the time the call returns.
class RecordingUrlLauncher final : public platform::UrlLauncher {
public:
    QCoro::Task<bool> open(QUrl url) override
    {
        opened.push_back(url);
        co_return true;
    }
    std::vector<QUrl> opened;
};

class WebMaterialPageTest : public HomeTest {
protected:
    // The overrides have to be in the list before open() calls start(). The launcher is declared
    // at the end of the class, but its initializer has already run when this body begins.
    WebMaterialPageTest()
    {
        // The only factory the app gets, which is what makes the static_cast in view() valid.
        extraOverrides.push_back(webPageViewFactoryProvider.overrideWithValue(
            WebPageViewFactory([](QWidget* parent, qint64) -> WebPageView* { return new FakeWebPageView(parent); })));
        extraOverrides.push_back(
            urlLauncherProvider.overrideWithValue(std::shared_ptr<platform::UrlLauncher>(launcher)));
    }

    // Returns null when the page does not show up in time. Leaving url empty makes the page use
    // originalFileUrl instead. Routes the page or its import will need are set on the stub before
    // this call.
    MaterialWebViewPage* open(const QString& url, const QString& originalFileUrl = QString())
    {
        start();
        LearningMaterial material;
        material.id = 12;
        material.name = QStringLiteral("素材名");
        material.url = url;
        material.originalFileUrl = originalFileUrl;
        harness->router().push(locations::materialView(material.id), material);
        waitUntil([this] { return harness->app().findChild<MaterialWebViewPage*>() != nullptr; });
        return harness->app().findChild<MaterialWebViewPage*>();
    }
    // A page without a usable address has no view; the cast then passes the null on.
    FakeWebPageView* view(MaterialWebViewPage* page) { return static_cast<FakeWebPageView*>(page->webView()); }
    OverlayHost* overlays() { return harness->app().findChild<OverlayHost*>(); }
    // The texts of the alert on top, once one shows.
    QStringList alertTexts()
    {
        // Waits until the top modal is an AlertDialog, so the progress dialog of a running import
        // is waited out rather than read. When the time runs out the list is empty and a
        // contains() check on it fails.
        if (!waitUntil([this] { return qobject_cast<AlertDialog*>(overlays()->topModalContent()) != nullptr; })) {
            return {};
        }
        QStringList texts;
        // Title, message and other labels land in one list, so tests look a text up by contains()
        // or in the joined string, not by position.
        for (QLabel* label : overlays()->topModalContent()->findChildren<QLabel*>()) {
            texts.append(label->text());
        }
        return texts;
    }
    // The marker text keeps a file that cannot be opened apart from an empty note in a failed
    // comparison.
    QString noteText(const QString& fileName)
    {
        QFile file(storage.documents() + QStringLiteral("/kestrine/notes/") + fileName);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
    }
    std::vector<Article> articles() { return await(db().select<ArticlesTable>()); }
    // Skips the import button and its sheet. The import is still running when this returns, so a
    // test has to wait for the alert or for isImporting() to turn false.
    void import(MaterialWebViewPage* page) { page->doImport(); }
    // The menu must not reach the note, and the relative link must come out absolute. With a
    // failing status the body is the same, so only the status can make the import fail.
    void serveArticle(int status = 200)
    {
        stub.on("GET", "/article", [status](const StubRequest&) {
            return StubResponse::text("<html><head><title>Local Title</title></head><body><nav>Menu</nav>"
                                      "<article><p>"
                    + std::string(90, 'w') + "</p><p>Read <a href=\"/more\">more</a></p></article></body></html>",
                "text/html", status);
        });
    }

    // Shared with the app's provider, so the test reads the very list the page's launcher fills.
    std::shared_ptr<RecordingUrlLauncher> launcher = std::make_shared<RecordingUrlLauncher>();
};

} // namespace

TEST_F(WebMaterialPageTest, OpensTheAddressAndFollowsTheLoad)
{
    MaterialWebViewPage* page = open(QString(), QStringLiteral("  example.org/a  "));
    ASSERT_NE(page, nullptr);
    ASSERT_NE(view(page), nullptr);
    EXPECT_EQ(view(page)->loads, std::vector<QUrl> { QUrl(QStringLiteral("https://example.org/a")) });
    auto* cover = page->findChild<MaterialWebLoadingCover*>();
    // The cover is up before the view has reported anything.
    EXPECT_TRUE(cover->isVisible());
    Q_EMIT view(page)->loadStarted();
    Q_EMIT view(page)->loadProgress(40);
    EXPECT_EQ(cover->progress(), 40);
    Q_EMIT view(page)->loadFinished(true);
    EXPECT_FALSE(cover->isVisible());
    EXPECT_FALSE(page->errorText().has_value());

    QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("webBack")), Qt::LeftButton);
    QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("webForward")), Qt::LeftButton);
    QTest::mouseClick(page->findChild<QToolButton*>(QStringLiteral("webReload")), Qt::LeftButton);
    // One click on each button gives 1 + 1 + 1. The reload counted here is why the retry further
    // down expects 2.
    EXPECT_EQ(view(page)->backs + view(page)->forwards + view(page)->reloads, 3);

    // A failed load shows the error view; retry clears it and loads again. A site that answered
    // with a failure is named with its status: the network worked.
    view(page)->httpStatus = 404;
    // The status is set before the signal because the page words its error from what the view
    // reports about the failed load.
    Q_EMIT view(page)->loadFinished(false);
    EXPECT_EQ(page->errorText(), QStringLiteral("网站返回了错误（HTTP 404），网页无法打开"));
    view(page)->httpStatus = 0;
    Q_EMIT view(page)->loadFinished(false);
    EXPECT_EQ(page->errorText(), QStringLiteral("网页加载失败，请检查网络后重试"));
    auto* retry = page->findChild<QPushButton*>(QStringLiteral("webRetry"));
    ASSERT_TRUE(retry->isEnabled());
    // Retry goes through reload(), not through a second load().
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_FALSE(page->errorText().has_value());
    EXPECT_EQ(view(page)->reloads, 2);

    // Moves the view on without a load: the copied address must be the one now shown, not the one
    // the material was opened with.
    view(page)->current = QUrl(QStringLiteral("https://example.org/b"));
    page->copyUrl();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://example.org/b"));
    EXPECT_EQ(overlays()->currentSnackBarText(), QStringLiteral("网址已复制到剪贴板"));
}

TEST_F(WebMaterialPageTest, WithoutAnAddressTheErrorView)
{
    // Spaces alone are trimmed to nothing, and there is no second address to fall back to. With no
    // view there is nothing to load again, hence the disabled retry button.
    MaterialWebViewPage* page = open(QStringLiteral("   "));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->webView(), nullptr);
    EXPECT_EQ(page->errorText(), QStringLiteral("无效的网址链接"));
    EXPECT_FALSE(page->isLoading());
    EXPECT_FALSE(page->findChild<MaterialWebLoadingCover*>()->isVisible());
    EXPECT_FALSE(page->findChild<QPushButton*>(QStringLiteral("webRetry"))->isEnabled());
}

TEST_F(WebMaterialPageTest, LinksToOtherSitesOpenOutsideOnlyWhenWeb)
{
    MaterialWebViewPage* page = open(QStringLiteral("https://example.org/a"));
    Q_EMIT view(page)->externalLinkRequested(QUrl(QStringLiteral("https://other.example/x")));
    Q_EMIT view(page)->externalLinkRequested(QUrl(QStringLiteral("file:///etc/passwd")));
    Q_EMIT view(page)->externalLinkRequested(QUrl(QStringLiteral("javascript:alert(1)")));
    // Three links were requested and one may arrive: the file and javascript addresses are
    // dropped, not passed on.
    EXPECT_EQ(launcher->opened, std::vector<QUrl> { QUrl(QStringLiteral("https://other.example/x")) });
}

TEST_F(WebMaterialPageTest, ServiceCrawlWritesTheNoteAndItsRow)
{
    // The path is given without its prefix here; the request is looked up below as
    // /api/articles/crawl. The empty title makes the import take the material's name.
    reply("POST", "/articles/crawl", Json { { "title", "" }, { "content", "Crawled **body**" } });
    MaterialWebViewPage* page = open(stub.origin() + QStringLiteral("/article"));
    // Read beforehand, since only the increase matters and not the value the counter starts from.
    const int counter = container().read(notesRefreshCounter);

    // Through the sheet: "导入" opens it, "导入笔记" starts the import.
    QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("webImport")), Qt::LeftButton);
    // The sheet has to be the top modal before its button can be searched for in it.
    ASSERT_TRUE(waitUntil([this] { return qobject_cast<MaterialWebImportSheet*>(overlays()->topModalContent()); }));
    QTest::mouseClick(
        overlays()->topModalContent()->findChild<QPushButton*>(QStringLiteral("materialWebImport")), Qt::LeftButton);

    // The success alert comes at the end of the import, so the row and the note can be read
    // without a further wait.
    const QStringList texts = alertTexts();
    ASSERT_TRUE(texts.contains(QStringLiteral("导入成功"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.join(u'|').contains(QStringLiteral("「素材名」已保存为本地笔记")));
    const auto crawl = stub.requestsTo("/api/articles/crawl");
    ASSERT_EQ(crawl.size(), 1u);
    EXPECT_EQ(crawl[0].json()["url"], (stub.origin() + QStringLiteral("/article")).toStdString());
    // The service's content was enough, so the page itself is not fetched a second time.
    EXPECT_TRUE(stub.requestsTo("/article").empty());

    const auto rows = articles();
    ASSERT_EQ(rows.size(), 1u);
    const Article& row = rows[0];
    EXPECT_EQ(row.sourceType, QStringLiteral("URL"));
    EXPECT_EQ(row.title, QStringLiteral("素材名"));
    EXPECT_EQ(row.sourceUrl, stub.origin() + QStringLiteral("/article"));
    // The member's crawl, and the member's note.
    EXPECT_EQ(row.userId, QString::number(userIdOf(*signedInSession().user)));
    EXPECT_EQ(row.status, QStringLiteral("DRAFT"));
    EXPECT_FALSE(row.folderId.has_value());
    ASSERT_TRUE(row.syncId.has_value());
    // The row and its file are tied by this id: a random UUID names the file, with ".md" added.
    EXPECT_EQ(QUuid(*row.syncId).version(), QUuid::Random);
    EXPECT_EQ(row.fileName, *row.syncId + QStringLiteral(".md"));
    // The note is a heading, a quoted source line and the body, parted by blank lines. The
    // service's Markdown goes in as it is, with its asterisks unescaped.
    EXPECT_EQ(noteText(*row.fileName),
        QStringLiteral("# 素材名\n\n> 来源: ") + stub.origin() + QStringLiteral("/article\n\nCrawled **body**"));
    EXPECT_GT(container().read(notesRefreshCounter), counter);

    // "查看笔记库" lands on the notes tab.
    auto* dialog = qobject_cast<AlertDialog*>(overlays()->topModalContent());
    QTest::mouseClick(dialog->button(1), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([this] { return harness->router().location() == QStringLiteral("/notes"); }));
}

TEST_F(WebMaterialPageTest, BlankServiceContentFallsBackToTheLocalExtraction)
{
    // Three spaces count as no content, and the title "Service" is discarded along with them: the
    // title is then the page's own.
    reply("POST", "/articles/crawl", Json { { "title", "Service" }, { "content", "   " } });
    serveArticle();
    MaterialWebViewPage* page = open(stub.origin() + QStringLiteral("/article"));
    import(page);
    const QStringList texts = alertTexts();
    ASSERT_TRUE(texts.contains(QStringLiteral("导入成功"))) << texts.join(u'|').toStdString();
    const auto rows = articles();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, QStringLiteral("Local Title"));
    // The menu is gone, the 90 letters form the first paragraph and "/more" has been resolved
    // against the page's address.
    EXPECT_EQ(noteText(*rows[0].fileName),
        QStringLiteral("# Local Title\n\n> 来源: ") + stub.origin() + QStringLiteral("/article\n\n") + QString(90, u'w')
            + QStringLiteral("\n\nRead [more](") + stub.origin() + QStringLiteral("/more)"));
}

// Plain text is imported as its text, never as HTML: its paragraphs, its lines and every character as
// written, under the material's name.
TEST_F(WebMaterialPageTest, APlainTextAnswerIsImportedAsItsText)
{
    reply("POST", "/articles/crawl", Json { { "title", "Service" }, { "content", "" } });
    stub.on("GET", "/notes.txt", [](const StubRequest&) {
        return StubResponse::text("#include <stdio.h>\n\na<b && c>d\nsecond line\n", "text/plain; charset=utf-8");
    });
    MaterialWebViewPage* page = open(stub.origin() + QStringLiteral("/notes.txt"));
    import(page);
    const QStringList texts = alertTexts();
    ASSERT_TRUE(texts.contains(QStringLiteral("导入成功"))) << texts.join(u'|').toStdString();
    const auto rows = articles();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, QStringLiteral("素材名"));
    // Only what Markdown would misread is escaped: the leading "#" and each "<" get a backslash,
    // while ">" and "&&" stay. The single line break becomes a backslash at the line's end, which
    // keeps the break; the blank line parts paragraphs and the final newline is dropped.
    EXPECT_EQ(noteText(*rows[0].fileName),
        QStringLiteral("# 素材名\n\n> 来源: ") + stub.origin()
            + QStringLiteral("/notes.txt\n\n\\#include \\<stdio.h>\n\na\\<b && c>d\\\nsecond line"));
}

TEST_F(WebMaterialPageTest, FailingServiceAndMissingPageShowTheStatus)
{
    // No crawl route is set, so the import turns to the page. Its 404 answer carries a whole
    // article, which must not be saved as a note.
    serveArticle(404);
    MaterialWebViewPage* page = open(stub.origin() + QStringLiteral("/article"));
    import(page);
    const QStringList texts = alertTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("导入失败")));
    EXPECT_TRUE(texts.contains(QStringLiteral("HTTP 404"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(articles().empty());
}

TEST_F(WebMaterialPageTest, LeavingDuringAnImportClosesItsProgressDialog)
{
    // The crawl is left without an answer, so the import is still waiting when the page is popped.
    stub.stall("POST", "/api/articles/crawl");
    MaterialWebViewPage* page = open(QStringLiteral("https://example.org/a"));
    import(page);
    ASSERT_EQ(overlays()->modalCount(), 1);
    // Once the request has arrived the import is truly under way; popping earlier could miss the
    // case.
    ASSERT_TRUE(stub.waitForRequests(1));
    harness->router().pop();
    ASSERT_TRUE(waitUntil([this] { return harness->app().findChild<MaterialWebViewPage*>() == nullptr; }));
    // The dialog sits in the app's overlay host, not inside the page, so it does not vanish merely
    // because the page is gone.
    EXPECT_TRUE(waitUntil([this] { return overlays()->modalCount() == 0; }));
}

namespace {

// A page held by the stub until the test lets it go (at the latest when the test ends, so that the
// stub can stop).
class HeldAnswer final {
public:
    HeldAnswer() = default;
    ~HeldAnswer() { release(); }
    HeldAnswer(const HeldAnswer&) = delete;
    HeldAnswer& operator=(const HeldAnswer&) = delete;
    // Setting a promise twice throws, and the destructor calls this again after an explicit
    // release; the flag makes the second call do nothing.
    void release()
    {
        if (!_released) {
            _released = true;
            _gate.set_value();
        }
    }
    // Each copy waits for the same signal. Once released, a later wait() returns at once.
    std::shared_future<void> gate() const { return _opened; }

private:
    std::promise<void> _gate;
    // Built from _gate, so it must stay declared after it. A promise gives out its future only
    // once; share() makes it copyable.
    std::shared_future<void> _opened = _gate.get_future().share();
    bool _released = false;
};

} // namespace

TEST_F(WebMaterialPageTest, TheLearnerCanGiveUpAnImportAndNothingIsWritten)
{
    // A local of the test, so it is destroyed, and the gate opened, before the fixture is torn
    // down, even when an ASSERT returns early.
    HeldAnswer held;
    // The handler keeps its own copy of the future, which stays valid after the holder is gone.
    stub.on("GET", "/article", [gate = held.gate()](const StubRequest&) {
        gate.wait();
        return StubResponse::text("<html><head><title>Held</title></head><body><article><p>" + std::string(90, 'w')
                + "</p></article></body></html>",
            "text/html");
    });
    MaterialWebViewPage* page = open(stub.origin() + QStringLiteral("/article"));
    import(page);
    // The service cannot crawl it (no such route), so the page is fetched here, and held.
    ASSERT_TRUE(waitUntil([this] { return !stub.requestsTo("/article").empty(); }));
    auto* progress = qobject_cast<MaterialWebImportProgress*>(overlays()->topModalContent());
    ASSERT_NE(progress, nullptr);
    auto* cancel = progress->findChild<QPushButton*>(QStringLiteral("materialWebImportCancel"));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    // The dialog must close while the answer is still held, not when it finally comes.
    EXPECT_TRUE(waitUntil([this] { return overlays()->modalCount() == 0; }));

    // The page arrives after all: the import ends without a word and without writing anything.
    held.release();
    // Looking before the import is over would prove little, as a late write could still follow.
    ASSERT_TRUE(waitUntil([page] { return !page->isImporting(); }));
    EXPECT_EQ(overlays()->modalCount(), 0);
    EXPECT_TRUE(articles().empty());
    EXPECT_TRUE(QDir(storage.documents() + QStringLiteral("/kestrine/notes")).entryList(QDir::Files).isEmpty());

    // A new import runs as usual.
    import(page);
    // The gate stays open after its release, so the same route now answers without delay.
    const QStringList texts = alertTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("导入成功"))) << texts.join(u'|').toStdString();
    EXPECT_EQ(articles().size(), 1u);
}

// A page whose server sends a piece now and then, each in time for the limit between pieces, ends
// at the page download's deadline on the program's clock: the import fails and says why.
TEST_F(WebMaterialPageTest, APageThatNeverStopsTricklingEndsAtItsDeadline)
{
    const std::shared_ptr<StubStream> stream = stub.stream("GET", "/article", 0);
    MaterialWebViewPage* page = open(stub.origin() + QStringLiteral("/article"));
    import(page);
    // The service cannot crawl it (no such route), so the page is fetched here.
    ASSERT_TRUE(waitUntil([this] { return !stub.requestsTo("/article").empty(); }));
    const std::chrono::milliseconds silence { 30000 };
    // Shorter than the limit between pieces, so that limit never runs out and only the deadline
    // for the whole download can end the import.
    const std::chrono::milliseconds step { 25000 };
    std::chrono::milliseconds passed { 0 };
    // True for any alert, a success included; which one it was is checked after the loop.
    const auto failed = [this] { return qobject_cast<AlertDialog*>(overlays()->topModalContent()) != nullptr; };
    // Five minutes of a slow server at most: past that the import still waiting is the fault.
    while (!failed() && passed < std::chrono::minutes(5)) {
        // Taken before more is allowed, so that the wait below can tell when this round's 64 bytes
        // have gone out.
        const size_t before = stream->sent();
        stream->allow(64);
        // The clock may move only when the piece is sent and a timer is pending within the limit.
        // Advancing earlier could pass the time before the download has a timer to notice it.
        if (!waitUntil([&] { return failed() || (stream->sent() >= before + 64 && clock->hasTimerDueIn(silence)); })) {
            stub.stop();
            FAIL() << "the download's limits do not run on the program's clock";
        }
        if (failed()) {
            break;
        }
        // Time passes only here, so five minutes are at most 12 rounds and take little real time.
        clock->advance(step);
        passed += step;
    }
    const QStringList texts = alertTexts();
    if (texts.isEmpty()) {
        stub.stop();
        FAIL() << "the import still waits after " << passed.count() << " ms";
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("导入失败"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.join(u'|').contains(QStringLiteral("等待服务器响应超时"))) << texts.join(u'|').toStdString();
    // Three steps of 25 s. A deadline above 50 s and up to 75 s is noticed after the third step, a
    // later one would need a fourth.
    EXPECT_LE(passed, std::chrono::milliseconds(75000));
    EXPECT_TRUE(articles().empty());
}
