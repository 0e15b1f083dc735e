// Work of the community, of the imports and of the materials keeps to the learner it began for when
// the session passes from Anna to Ben while the work waits: the import of a feed note and of a
// collection, the published-note page with its items, its copy into the library, its purchase and
// its comments, publishing a note, the import of a web page (by the service and here), the copy of
// the server materials, the copy of a book into the notes library and the upload of a book file to
// the bookshelf (rows of the switch runner). The stub answers each request by the token it carries,
// and what it holds for each account bears that account's mark.
#include "sync/account_switch_runner.h"

#include "core/errors/error_text.h"
#include "features/books/books_providers.h"
#include "features/books/presentation/bookshelf_page.h"
#include "features/books/presentation/material_web_view_page.h"
#include "features/community/community_providers.h"
#include "features/community/presentation/detail/comment_report_dialog.h"
#include "features/community/presentation/detail/note_comments_state.h"
#include "features/community/presentation/detail/note_detail_page.h"
#include "features/community/presentation/detail/note_detail_state.h"
#include "features/community/presentation/feed_import_button.h"
#include "features/community/presentation/feed_note_card.h"
#include "features/community/presentation/note_publish_cover.h"
#include "features/community/presentation/note_publish_page.h"
#include "features/home/presentation/add_to_notebook_button.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrine::test::import_switch {

// The published note of the page rows: a paid collection of two of the author's documents, which
// Anna bought and Ben did not.
constexpr qint64 kPaidNote = 77;
// A feed note without documents, copied by its own id.
constexpr qint64 kFeedNote = 7001;
// Anna's own comment on the paid note.
constexpr qint64 kAnnasComment = 5;
// The server material of each account.
constexpr qint64 kAnnasMaterial = 31;

// Builds the reply for one viewer. Title and text carry that viewer's mark, so a text shown to the
// wrong account names the account it was fetched for. The item list is the same for both viewers;
// whether the note is open to one of them rests on the purchased flag the caller passes.
Json paidNote(const Holdings& viewer, bool bought)
{
    return Json { { "id", kPaidNote }, { "userId", 900 }, { "title", marked(viewer, " view") },
        { "content", marked(viewer, " paid text") }, { "price", 19.9 }, { "purchased", bought },
        { "noteType", "PACKAGE" }, { "userName", "author" },
        { "items",
            Json::array({ { { "libraryDocId", "doc-1" }, { "docName", "One" }, { "sortOrder", 1 } },
                { { "libraryDocId", "doc-2" }, { "docName", "Two" }, { "sortOrder", 2 } } }) } };
}

// The community, web import and material routes, answered by the token each request carries.
void serveImports(ServiceStub& stub, std::shared_ptr<std::atomic<bool>> annaBought)
{
    // Shorthand for the account-dependent routes below. It holds the stub by reference and is used
    // only inside this function, while the handlers passed through it are kept by the stub and run
    // later, so they capture by value.
    const auto byToken = [&stub](const std::string& method, const std::string& path,
                             std::function<Json(const Holdings&)> data) { serveByToken(stub, method, path, data); };
    // The first two ids are the documents of the collections; 7001 is the feed note itself, which
    // has no documents and is copied by its own id. The lambda keeps the bare pointer, which stays
    // valid after the loop because it points to a string literal.
    for (const char* id : { "doc-1", "doc-2", "7001" }) {
        byToken("POST", std::string("/api/library/") + id + "/copy", [](const Holdings&) { return Json(true); });
        byToken("GET", std::string("/api/library/") + id + "/public", [id](const Holdings& h) {
            return Json { { "content", marked(h, " document ") + id } };
        });
    }
    // The flag is read at each request, not when the route is registered, and the handler shares
    // its ownership so that it outlives this call. It counts for Anna alone: with the flag true
    // Anna gets purchased true, while Ben gets false either way.
    byToken("GET", "/api/discuss/notes/77",
        [annaBought](const Holdings& h) { return paidNote(h, h.account == &kAnna && annaBought->load()); });
    // Each account is told that comment 5 is its own, since userId is that of the token's holder.
    // Ben's page can therefore show a comment with the same id as Anna's, and only the mark in its
    // text tells them apart.
    byToken("GET", "/api/discuss/notes/77/posts", [](const Holdings& h) {
        return Json { { "content",
            Json::array({ { { "id", kAnnasComment }, { "userId", h.account->id }, { "floorNumber", 1 },
                { "content", marked(h, " comment") }, { "userName", h.mark } } }) } };
    });
    // Both accounts get the same plan, so what Ben may see of the paid note differs from what Anna
    // may see by the purchase and not by membership. openNotePage waits for this answer through
    // isMember().
    byToken("GET", "/api/member/status", [](const Holdings&) {
        return Json { { "planLevel", "MEMBER" }, { "monthlyQuota", 100 }, { "monthlyUsage", 0 } };
    });
    byToken("POST", "/api/discuss/notes/77/purchase", [](const Holdings&) { return Json { { "id", 1 } }; });
    byToken("POST", "/api/discuss/notes/77/pay", [](const Holdings&) { return Json(nullptr); });
    byToken("POST", "/api/discuss/notes/77/posts", [](const Holdings& h) {
        return Json { { "id", 6 }, { "userId", h.account->id }, { "content", marked(h, " reply") } };
    });
    byToken("DELETE", "/api/discuss/posts/5", [](const Holdings&) { return Json(nullptr); });
    byToken("POST", "/api/discuss/posts/5/report", [](const Holdings&) { return Json(nullptr); });
    byToken("POST", "/api/files/upload", [](const Holdings& h) { return Json { { "url", marked(h, "-cover.png") } }; });
    byToken("POST", "/api/discuss/notes", [](const Holdings& h) {
        return Json { { "id", 78 }, { "userId", h.account->id }, { "title", marked(h, " published") } };
    });
    byToken("POST", "/api/articles/crawl", [](const Holdings& h) {
        return Json { { "title", marked(h, " page") }, { "content", marked(h, " crawled") } };
    });
    // The two lists have no id in common: 31 for Anna, 41 for Ben. The names differ by mark too,
    // so a stored row shows whose token fetched it.
    byToken("GET", "/api/materials", [](const Holdings& h) {
        return Json::array({ { { "id", h.account == &kAnna ? kAnnasMaterial : 41 }, { "name", marked(h, " book") },
            { "type", "BOOK" } } });
    });
    byToken("POST", "/api/materials/book", [](const Holdings& h) {
        return Json { { "id", 51 }, { "name", marked(h, " uploaded") }, { "type", "EPUB" } };
    });
    byToken("GET", "/api/materials/31/chapters", [](const Holdings& h) {
        return Json::array({ { { "id", 1 }, { "materialId", kAnnasMaterial }, { "title", "One" },
                                 { "content", marked(h, " chapter one") }, { "sortOrder", 1 } },
            { { "id", 2 }, { "materialId", kAnnasMaterial }, { "title", "Two" },
                { "content", marked(h, " chapter two") }, { "sortOrder", 2 } } });
    });
    // A page on the web: no account of the service's.
    stub.on("GET", "/anna-page", [](const StubRequest&) {
        // Registered on the stub directly, so the answer is the same with any token or none. The
        // words "anna page" and "anna article" are fixed text here, not a mark chosen by the
        // request.
        return StubResponse::text("<html><head><title>anna page</title></head><body><article><p>" + std::string(90, 'a')
                + " anna article</p></article></body></html>",
            "text/html");
    });
}

// A window with overlays for the screens of the rows.
struct ImportScreen : SwitchScreen {
    using SwitchScreen::SwitchScreen;

    // What the screen says: the texts of the alert on top, else the last snack bar.
    QString said() const
    {
        // With no modal open the cast of a null pointer gives null and the snack bar is read
        // instead. An alert hides the snack bar text from the rows: labels "A" and "B" come back
        // as "A|B", whatever the snack bar says.
        if (auto* alert = qobject_cast<AlertDialog*>(overlays->topModalContent())) {
            QStringList texts;
            for (QLabel* label : alert->findChildren<QLabel*>()) {
                texts << label->text();
            }
            return texts.join(QLatin1Char('|'));
        }
        return overlays->currentSnackBarText();
    }
};

// What the work stored: the rows of the tables it writes and the note files, one a line.
std::string stored(SwitchRun& run)
{
    QStringList found;
    // Each branch yields one text column, for example "material anna book of 11". The coalesce
    // calls matter because joining NULL to a text gives NULL, and a row without an owner would
    // lose its description. UNION ALL keeps equal rows, so something stored twice appears twice
    // instead of being folded into one.
    const SqlResult rows = await(run.db()->selectRaw(
        QStringLiteral("SELECT 'article ' || coalesce(title, '') || ' of ' || coalesce(user_id, '') FROM articles "
                       "UNION ALL SELECT 'folder ' || name || ' of ' || coalesce(user_id, '') FROM folders "
                       "UNION ALL SELECT 'read record ' || book_id || ' of ' || user_id FROM user_book_read_records "
                       "UNION ALL SELECT 'material ' || name || ' of ' || user_id FROM user_materials")));
    // The query asks for no order, so a row that expects several lines must not depend on their
    // sequence. The expectations here are the empty text or a single line.
    for (int row = 0; row < rows.size(); ++row) {
        found << rows.value(row, 0).toText();
    }
    // Adds the names of plain files directly in the notes folder; subfolders are not searched.
    // With no rows and no files the joined text is empty, which is what expectNothingStored
    // compares with.
    found << QDir(run.notesFolder()).entryList(QDir::Files);
    return found.join(QLatin1Char('\n')).toStdString();
}

// Writes a real, decodable 40 by 20 PNG into the run's temporary folder. A failed save marks the
// test as failed but still returns the path, so the caller goes on with a file that may be absent.
QString coverFile(SwitchRun& run)
{
    const QString path = run.storage.temporary() + QStringLiteral("/anna-cover.png");
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

// The same ids, titles and texts as the stub's chapter route gives to Anna's token, handed over
// directly so that the import under test needs no chapter request. Keep the two in step when
// either changes.
std::vector<PublicBookChapter> annasChapters()
{
    return { PublicBookChapter { .id = 1,
                 .materialId = kAnnasMaterial,
                 .title = QStringLiteral("One"),
                 .content = QStringLiteral("anna chapter one"),
                 .sortOrder = 1 },
        PublicBookChapter { .id = 2,
            .materialId = kAnnasMaterial,
            .title = QStringLiteral("Two"),
            .content = QStringLiteral("anna chapter two"),
            .sortOrder = 2 } };
}

// Wraps the copy in a task that the run can keep. The body begins at the call, so the guard is
// taken from the container while Anna is still signed in; taken after the switch it would stand
// for Ben. The container must outlive the task, since only its address is kept.
QCoro::Task<> syncMaterials(ProviderContainer* scope)
{
    co_await syncRemoteMaterialsToLocal(*scope, test::learnerGuardOf(*scope));
}

// The run owns the screen and the returned pointer only borrows it. Call this first in a start
// function: it sets run.said, and a row that needs another source, as startWebImport does, has to
// replace it afterwards.
ImportScreen* openScreen(SwitchRun& run)
{
    auto* screen = run.keep(std::make_unique<ImportScreen>(run.container.get(), run.clock));
    run.said = [screen] { return screen->said(); };
    return screen;
}

// The checks of every import row: nothing of Anna's work was stored after her session ended, and
// nothing for Ben; `more` adds the row's own.
void expectNothingStored(
    SwitchRun& run, std::function<void()> more = [] {})
{
    // Assigns run.expect, so a second call replaces the first and its extra checks are lost; pass
    // everything a row needs in one `more`. The storage check does not stop the function, so
    // `more` runs even when something was found stored.
    run.expect = [&run, more] {
        EXPECT_EQ(stored(run), "") << "stored after Anna's session ended";
        more();
    };
}

// The note page, as Anna sees it: bought, its items loaded. Its own loads (GET) show the page to
// whoever holds the session and are not the work's.
NoteDetailPage* openNotePage(SwitchRun& run, ImportScreen* screen, bool itemsLoaded)
{
    auto* notePage = screen->place(new NoteDetailPage(screen->context, kPaidNote, 0, screen->page));
    NoteDetailState* state = notePage->state();
    // The row's action must start from a settled page. Note, membership and comments load
    // separately, and the reply row takes the first comment of the list without checking, so all
    // three have to be there.
    EXPECT_TRUE(waitUntil([&] {
        return state->load() == NoteDetailState::Load::Loaded && state->isMember()
            && notePage->comments()->load() == NoteCommentsState::Load::Loaded;
    }));
    // Waits for the second document only where it can arrive. The row that holds the doc-2 request
    // passes false, since the wait would otherwise run out before the switch. In the purchase rows
    // Anna has not bought the note, so a page that may not show the content skips the wait as
    // well.
    if (itemsLoaded && state->canViewContent()) {
        EXPECT_TRUE(waitUntil([&] {
            const std::optional<NoteDetailState::ItemContent> last = state->itemContent(QStringLiteral("doc-2"));
            return last && !last->loading;
        }));
    }
    run.aside = [](const StubRequest& request) { return request.method == "GET"; };
    expectNothingStored(run, [notePage] {
        // The page shows the note as the service shows it to Ben: locked, none of Anna's items.
        NoteDetailState* shown = notePage->state();
        // The state object is the one Anna used, so being loaded is not enough: until
        // currentUserId() is Ben's, the checks below could read her page. If the wait fails,
        // ASSERT_TRUE leaves this lambda and the remaining checks are skipped.
        ASSERT_TRUE(waitUntil(
            [&] { return shown->load() == NoteDetailState::Load::Loaded && shown->currentUserId() == kBen.id; }));
        EXPECT_FALSE(shown->canViewContent());
        EXPECT_FALSE(shown->itemContent(QStringLiteral("doc-1")).has_value());
        EXPECT_FALSE(shown->itemContent(QStringLiteral("doc-2")).has_value());
        EXPECT_FALSE(shown->addedToLibrary());
    });
    return notePage;
}

// One press of the import button, in two shapes. As a collection the note carries doc-1 and doc-2,
// and the rows hold the copy of either; otherwise it has no items and 7001 is copied. Progress is
// read from the import provider and not from the card, because the next learner's cards would read
// their status there too.
void startFeed(SwitchRun& run, bool collection)
{
    ImportScreen* screen = openScreen(run);
    DiscussNote note;
    note.id = kFeedNote;
    note.userId = 900;
    if (collection) {
        note.noteType = QStringLiteral("PACKAGE");
        note.items = { NotePackageItem { QStringLiteral("doc-1"), QStringLiteral("One"), 1 },
            NotePackageItem { QStringLiteral("doc-2"), QStringLiteral("Two"), 2 } };
    }
    // The learner key is read from the container while the card is built, before the switch, so
    // the card belongs to Anna whoever holds the session later.
    auto* card
        = screen->place(new FeedNoteCard(note, screen->context, test::learnerKeyOf(*run.container), screen->page));
    QTest::mouseClick(card->findChild<FeedImportButton*>(), Qt::LeftButton);
    run.ended = [&run] {
        return run.container->notifier(noteImportProvider).statusOf(kFeedNote) != NoteImportStatus::Importing;
    };
    expectNothingStored(run, [&run] {
        EXPECT_EQ(run.container->notifier(noteImportProvider).statusOf(kFeedNote), NoteImportStatus::Idle)
            << "Ben's card shows Anna's import as done";
    });
}

// Opens the page with Anna's items loaded, then lets `act` press something. `act` runs last, after
// the page's checks and its GET filter are in place, and has to set run.ended itself, since
// nothing here does.
void startOnTheNotePage(SwitchRun& run, std::function<void(SwitchRun&, ImportScreen*, NoteDetailPage*)> act)
{
    ImportScreen* screen = openScreen(run);
    NoteDetailPage* notePage = openNotePage(run, screen, true);
    act(run, screen, notePage);
}

// Anna publishes a note with a cover she picked.
void startPublish(SwitchRun& run)
{
    ImportScreen* screen = openScreen(run);
    auto* page = screen->place(
        new NotePublishPage(screen->context, QStringLiteral("anna title"), std::nullopt, std::nullopt, screen->page));
    const QString cover = coverFile(run);
    // The picker's answer has to be ready before the click that opens it.
    run.files->next = { cover };
    QTest::mouseClick(page->cover(), Qt::LeftButton);
    // The picked file reaches the page after the click returns. Publishing before that would go
    // out without a cover, and the row that waits on the upload request would never see one.
    ASSERT_TRUE(waitUntil([&] { return page->coverFile() == cover; }));
    QTest::mouseClick(page->publishButton(), Qt::LeftButton);
    run.ended = [page] { return !page->isPublishing(); };
    expectNothingStored(run);
}

// Starts the import from the page's own address. The address lies on the stub's origin, so both
// the service's crawl and the page's own fetch stay within the test. The page pointer is read
// after the page has closed, so the widget must stay alive until the checks are done.
void startWebImport(SwitchRun& run)
{
    ImportScreen* screen = openScreen(run);
    LearningMaterial material;
    material.id = 12;
    material.name = QStringLiteral("anna material");
    material.url = run.stub.origin() + QStringLiteral("/anna-page");
    auto* page = screen->place(new MaterialWebViewPage(material, screen->context, screen->page));
    page->doImport();
    run.ended = [page] { return !page->isImporting(); };
    // The page closes for the next learner and says so; nothing of the import shows after.
    run.said
        = [screen, page] { return screen->said().isEmpty() ? page->errorText().value_or(QString()) : screen->said(); };
    expectNothingStored(run, [page] {
        EXPECT_TRUE(page->isClosed());
        EXPECT_EQ(page->currentUrl(), QString()) << "the next learner is shown Anna's address";
    });
}

// Fills in what most rows share: Anna has bought the note, no text is named, and the runner's
// nextSessions is off. A row that needs other answers passes its own `serve`, which replaces the
// default routes entirely and so has to call serveImports itself.
SwitchRow importRow(const char* name, const char* method, const char* path, std::function<void(SwitchRun&)> start,
    const char* says = "", std::function<void(SwitchRun&)> serve = {}, SwitchHold hold = SwitchHold::request)
{
    // The hold follows from the path. "/anna-page" with the default gives request; an empty path
    // with the default gives none, since there is no request to wait on; an empty path with
    // noteLane stays noteLane. The path is dereferenced, so pass "" and not null.
    return SwitchRow { .name = name,
        .hold = *path                     ? hold
            : hold == SwitchHold::request ? SwitchHold::none
                                          : hold,
        .method = method,
        .path = path,
        .serve
        = serve ? serve : [](SwitchRun& run) { serveImports(run.stub, std::make_shared<std::atomic<bool>>(true)); },
        .start = std::move(start),
        .says = says,
        .nextSessions = false };
}

} // namespace kestrine::test::import_switch

namespace kestrine::test {

// Each row pairs a point where the work waits with the text Anna's work must end in. The small
// lambdas first adapt the start functions to the one-argument form a row takes, capturing by value
// because rows run after this function has returned.
std::vector<SwitchRow> importSwitchRows()
{
    using namespace import_switch;
    const auto feed = [](bool collection) { return [collection](SwitchRun& run) { startFeed(run, collection); }; };
    const auto onPage = [](std::function<void(SwitchRun&, ImportScreen*, NoteDetailPage*)> act) {
        return [act](SwitchRun& run) { startOnTheNotePage(run, act); };
    };
    const auto copy = [](SwitchRun& run, ImportScreen*, NoteDetailPage* page) {
        page->state()->addToLibrary();
        run.ended = [page] { return !page->state()->addingToLibrary(); };
    };
    // A purchase sends two requests, the order and then the payment, and one row holds each. Held
    // at the order, the payment is still to come and must not go out under Ben's session.
    const auto purchase = [](SwitchRun& run, ImportScreen*, NoteDetailPage* page) {
        page->state()->purchase();
        run.ended = [page] { return !page->state()->purchasing(); };
    };
    // Anna has not bought the note yet when she presses to buy it.
    const auto notBought = [](SwitchRun& run) { serveImports(run.stub, std::make_shared<std::atomic<bool>>(false)); };
    // The expected text depends on what was left to do. Where a further request was due, it says
    // the request was not sent; where content had arrived but was not yet written, that it was not
    // saved. A comment or note whose own POST was the one held had already gone out for Anna, so
    // those rows expect success.
    return {
        importRow("import_feed_note", "POST", "/api/library/7001/copy", feed(false),
            "导入未完成：登录的账号已切换，请求未发送"),
        importRow("import_feed_collection_first_copy", "POST", "/api/library/doc-1/copy", feed(true),
            "导入未完成：登录的账号已切换，请求未发送"),
        importRow("import_feed_collection_last_copy", "POST", "/api/library/doc-2/copy", feed(true),
            "导入未完成：登录的账号已切换，请求未发送"),
        SwitchRow { .name = "import_note_page_items",
            .hold = SwitchHold::request,
            .method = "GET",
            .path = "/api/library/doc-2/public",
            .serve = [](SwitchRun& run) { serveImports(run.stub, std::make_shared<std::atomic<bool>>(true)); },
            .start =
                [](SwitchRun& run) {
                    // Here the page's own loading is the work, so nothing is pressed. The doc-2
                    // content is held on its way to Anna, and the row ends once the same page has
                    // loaded again for Ben.
                    ImportScreen* screen = openScreen(run);
                    NoteDetailPage* page = openNotePage(run, screen, false);
                    run.ended = [page] {
                        return page->state()->load() == NoteDetailState::Load::Loaded
                            && page->state()->currentUserId() == kBen.id;
                    };
                },
            .nextSessions = false },
        importRow("import_note_copy_first", "POST", "/api/library/doc-1/copy", onPage(copy),
            "已添加 1 篇，其余未添加：登录的账号已切换，请求未发送"),
        importRow("import_note_copy_last", "POST", "/api/library/doc-2/copy", onPage(copy),
            "已添加 2 篇，其余未添加：登录的账号已切换，请求未发送"),
        importRow("import_purchase_order", "POST", "/api/discuss/notes/77/purchase", onPage(purchase),
            "购买失败：登录的账号已切换，请求未发送", notBought),
        importRow("import_purchase_payment", "POST", "/api/discuss/notes/77/pay", onPage(purchase), "", notBought),
        importRow("import_comment", "POST", "/api/discuss/notes/77/posts",
            onPage([](SwitchRun& run, ImportScreen*, NoteDetailPage* page) {
                page->comments()->submit(QStringLiteral("anna says"));
                run.ended = [page] { return !page->comments()->submitting(); };
            }),
            "发布成功"),
        importRow("import_comment_draft", "", "", onPage([](SwitchRun& run, ImportScreen*, NoteDetailPage* page) {
            // No request is involved: the draft and the reply target live in the page's state, and
            // the switch itself has to clear both. The list has a first item because the stub
            // serves one comment and openNotePage waited for it.
            NoteCommentsState* comments = page->comments();
            comments->startReply(comments->page().items.front());
            comments->setDraft(QStringLiteral("anna writes"));
            // Ben finds no comment of hers being written, nor hers being answered.
            run.ended = [comments] { return comments->draft().isEmpty() && !comments->replyTarget(); };
        })),
        importRow("import_comment_delete_confirmed_by_the_next", "", "",
            onPage([](SwitchRun& run, ImportScreen* screen, NoteDetailPage* page) {
                // The open dialog is what waits here, so the row holds no request. It must be on
                // screen before the switch, because run.answer takes the top modal without a null
                // check.
                page->comments()->confirmDelete(kAnnasComment);
                ASSERT_TRUE(waitUntil([&] { return qobject_cast<AlertDialog*>(screen->overlays->topModalContent()); }));
                run.ended = [page] { return !page->comments()->isBusy(kAnnasComment); };
                // A dialog of the screen asks Anna; Ben answers it.
                run.answer
                    = [screen] { qobject_cast<AlertDialog*>(screen->overlays->topModalContent())->button(1)->click(); };
            }),
            "删除失败：登录的账号已切换，请求未发送"),
        importRow("import_comment_report_sent_by_the_next", "", "",
            onPage([](SwitchRun& run, ImportScreen* screen, NoteDetailPage* page) {
                page->comments()->report(kAnnasComment);
                ASSERT_TRUE(
                    waitUntil([&] { return qobject_cast<CommentReportDialog*>(screen->overlays->topModalContent()); }));
                run.ended = [page] { return !page->comments()->isBusy(kAnnasComment); };
                run.answer = [screen] {
                    auto* report = qobject_cast<CommentReportDialog*>(screen->overlays->topModalContent());
                    // Without a point the click would land in the middle of the widget. This one
                    // lands near the left edge at half height, for example (8, 12) for a height of
                    // 24.
                    QTest::mouseClick(
                        report->reason(0), Qt::LeftButton, {}, QPoint(8, report->reason(0)->height() / 2));
                    // A click on a disabled button does nothing, so without this check an
                    // unselected reason would only show up later as a report that never ended.
                    ASSERT_TRUE(report->submitButton()->isEnabled());
                    QTest::mouseClick(report->submitButton(), Qt::LeftButton);
                };
            }),
            "举报失败：登录的账号已切换，请求未发送"),
        importRow("import_publish_cover", "POST", "/api/files/upload", startPublish,
            "发布失败：登录的账号已切换，请求未发送"),
        importRow("import_publish_note", "POST", "/api/discuss/notes", startPublish, "已发布"),
        importRow("import_web_import_crawl", "POST", "/api/articles/crawl", startWebImport,
            "登录的账号已切换，这份资料已关闭"),
        importRow("import_web_import_here", "GET", "/anna-page", startWebImport, "登录的账号已切换，这份资料已关闭",
            [](SwitchRun& run) {
                // The shared routes come first, then the failing crawl takes the place of theirs.
                // With the service unable to read the page, the import turns to fetching the
                // address here, which is the request this row holds.
                serveImports(run.stub, std::make_shared<std::atomic<bool>>(true));
                run.stub.onJson("POST", "/api/articles/crawl", Json { { "code", 500 }, { "message", "cannot crawl" } });
            }),
        SwitchRow { .name = "import_material_sync",
            .hold = SwitchHold::request,
            .method = "GET",
            .path = "/api/materials",
            .serve = [](SwitchRun& run) { serveImports(run.stub, std::make_shared<std::atomic<bool>>(true)); },
            .start =
                [](SwitchRun& run) {
                    run.running.emplace(syncMaterials(run.container.get()));
                    expectNothingStored(run, [&run] { EXPECT_EQ(run.failure, QString()) << "the copy failed"; });
                    // Anna's next session copies her materials for her, with her token.
                    run.after = [&run] {
                        // Sign in first, count second: the requests examined are then those of the
                        // new copy and not those of the sign-in. The single expected line also
                        // shows that the interrupted copy left no second row behind, 11 being
                        // Anna's account id.
                        run.signIn(kAnna);
                        const size_t again = run.stub.requests().size();
                        await(syncRemoteMaterialsToLocal(*run.container, test::learnerGuardOf(*run.container)));
                        EXPECT_EQ(run.notForAnna(again), std::vector<std::string>());
                        EXPECT_EQ(stored(run), "material anna book of 11");
                    };
                },
            .nextSessions = false },
        importRow(
            "import_book_import_chapter_lane", "", "",
            [](SwitchRun& run) {
                // The key has to equal the one the import queues its first write under, or nothing
                // would wait. It is built from Anna's id and the run's clock, so at 1000 ms it
                // reads "11_1000_1"; the clock must not move before the import starts.
                run.laneKey = QStringLiteral("11_%1_1").arg(run.clock->nowMs());
                // Taken before the import begins, so its write finds the lane occupied.
                run.lane.emplace(run.holdLane(run.laneKey));
                run.running.emplace(
                    importBookToNotebook(MaterialRef::ofService(kAnnasMaterial), QStringLiteral("anna book"),
                        annasChapters(), *run.container, test::learnerGuardOf(*run.container)));
                // This import reports the switch by failing, unlike the material copy, which must
                // end without an error. The run is told to accept a failure, and the check below
                // pins down which one.
                run.mayFail = true;
                expectNothingStored(
                    run, [&run] { EXPECT_EQ(run.failure.toStdString(), "登录的账号已切换，收到的内容未保存"); });
            },
            "登录的账号已切换，收到的内容未保存", {}, SwitchHold::noteLane),
        importRow(
            "import_book_import_chapters", "GET", "/api/materials/31/chapters",
            [](SwitchRun& run) {
                // The material card's button: the copy is for the learner who pressed it.
                ImportScreen* screen = openScreen(run);
                LearningMaterial book;
                book.id = kAnnasMaterial;
                book.name = QStringLiteral("anna book");
                book.scope = QStringLiteral("PUBLIC");
                auto* button = screen->place(
                    new AddToNotebookButton(book, screen->context, learnerKeyOf(*run.container), screen->page));
                // Unlike the lane row, the chapters come from the service here, so the wait falls
                // between the request and the first write.
                button->click();
                run.ended = [button] { return !button->isImporting(); };
                expectNothingStored(run);
            },
            "登录的账号已切换，收到的内容未保存"),
        importRow(
            "import_book_upload_picked_by_the_next", "", "",
            [](SwitchRun& run) {
                // Anna presses 导入书籍; the file dialog is still open when Ben signs in, and Ben picks.
                ImportScreen* screen = openScreen(run);
                auto* page = screen->place(new BookshelfPage(screen->context, screen->page));
                const QString book = run.storage.temporary() + QStringLiteral("/anna-book.epub");
                QFile file(book);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("anna book");
                file.close();
                run.files->next = { book };
                // Set before the import starts, so the picker stays open instead of answering at
                // once. The wait for one waiting picker makes sure that the press was Anna's and
                // that the choice, released by run.answer, comes after the switch.
                run.files->holding = true;
                run.running.emplace(page->importBook());
                ASSERT_TRUE(waitUntil([&] { return run.files->waiting == 1; }));
                run.answer = [&run] { run.files->release(); };
                // The bookshelf loads what it shows for whoever holds the session.
                run.aside = [](const StubRequest& request) { return request.method == "GET"; };
                expectNothingStored(run,
                    [screen] { EXPECT_EQ(screen->said().toStdString(), "导入失败：登录的账号已切换，请求未发送"); });
            },
            "导入失败：登录的账号已切换，请求未发送"),
    };
}

} // namespace kestrine::test
