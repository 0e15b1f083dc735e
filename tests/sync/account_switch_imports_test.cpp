// Work of the community, of the imports and of the materials keeps to the learner it began for when
// the session passes from Anna to Ben while the work waits: the import of a feed note and of a
// collection, the published-note page with its items, its copy into the library, its purchase and
// its comments, publishing a note, the import of a web page (by the service and here), the copy of
// the server materials, the copy of a book into the notes library and the upload of a book file to
// the bookshelf. The stub answers each request
// by the token it carries, and what it holds for each account bears that account's mark.
#include "sync/account_switch_fixture.h"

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

namespace kestrine::test {
namespace {

enum class ImportEntry {
    feedNote,
    feedCollection,
    notePage,
    noteCopy,
    purchase,
    comment,
    commentDelete,
    commentReport,
    publish,
    webImport,
    webImportHere,
    materialSync,
    bookImport,
    bookImportAsked,
    bookUpload,
};

struct ImportCase {
    const char* name;
    ImportEntry entry;
    // The request the work waits on; none: a wait of the screen's (a dialog) or of the note's lane.
    const char* method = "";
    const char* path = "";
    // What the screen says in the end.
    const char* says = "";
};

std::ostream& operator<<(std::ostream& out, const ImportCase& c)
{
    return out << c.name;
}

// The published note of the page rows: a paid collection of two of the author's documents, which
// Anna bought and Ben did not.
constexpr qint64 kPaidNote = 77;
// A feed note without documents, copied by its own id.
constexpr qint64 kFeedNote = 7001;
// Anna's own comment on the paid note.
constexpr qint64 kAnnasComment = 5;
// The server material of each account.
constexpr qint64 kAnnasMaterial = 31;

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
    const auto byToken = [&stub](const std::string& method, const std::string& path,
                             std::function<Json(const Holdings&)> data) { serveByToken(stub, method, path, data); };
    for (const char* id : { "doc-1", "doc-2", "7001" }) {
        byToken("POST", std::string("/api/library/") + id + "/copy", [](const Holdings&) { return Json(true); });
        byToken("GET", std::string("/api/library/") + id + "/public", [id](const Holdings& h) {
            return Json { { "content", marked(h, " document ") + id } };
        });
    }
    byToken("GET", "/api/discuss/notes/77",
        [annaBought](const Holdings& h) { return paidNote(h, h.account == &kAnna && annaBought->load()); });
    byToken("GET", "/api/discuss/notes/77/posts", [](const Holdings& h) {
        return Json { { "content",
            Json::array({ { { "id", kAnnasComment }, { "userId", h.account->id }, { "floorNumber", 1 },
                { "content", marked(h, " comment") }, { "userName", h.mark } } }) } };
    });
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
        return StubResponse::text("<html><head><title>anna page</title></head><body><article><p>" + std::string(90, 'a')
                + " anna article</p></article></body></html>",
            "text/html");
    });
}

bool showsThePage(ImportEntry entry)
{
    switch (entry) {
    case ImportEntry::notePage:
    case ImportEntry::noteCopy:
    case ImportEntry::purchase:
    case ImportEntry::comment:
    case ImportEntry::commentDelete:
    case ImportEntry::commentReport:
        return true;
    default:
        return false;
    }
}

// Whether the row's screen loads what it shows for whoever holds the session (the note page, the
// bookshelf): those loads are not the work's.
bool loadsItsOwn(ImportEntry entry)
{
    return showsThePage(entry) || entry == ImportEntry::bookUpload;
}

// A window with overlays for the screens of the rows.
struct ImportScreen : SwitchScreen {
    using SwitchScreen::SwitchScreen;

    // What the screen says: the texts of the alert on top, else the last snack bar.
    QString said() const
    {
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

class ImportSwitchTest : public WebScreenSwitchTest, public ::testing::WithParamInterface<ImportCase> {
protected:
    // The requests of the work since `mark` that went out with another token than Anna's: requests
    // to the service only (not the web page), and not the loads by which the note page shows itself
    // to whoever holds the session.
    std::vector<std::string> workRequestsNotForAnna(size_t mark, bool pageShown)
    {
        std::vector<std::string> others;
        for (const StubRequest& request : requestsSince(mark)) {
            if (request.path.rfind("/api/", 0) != 0 || request.path.rfind("/api/auth/", 0) == 0
                || (pageShown && request.method == "GET") || request.header("satoken") == kAnna.token) {
                continue;
            }
            others.push_back(request.method + " " + request.path + " " + request.header("satoken").value_or(""));
        }
        return others;
    }
    // What the work stored: the rows of the tables it writes and the note files, one a line.
    std::string stored()
    {
        QStringList found;
        const SqlResult rows = await(db()->selectRaw(QStringLiteral(
            "SELECT 'article ' || coalesce(title, '') || ' of ' || coalesce(user_id, '') FROM articles "
            "UNION ALL SELECT 'folder ' || name || ' of ' || coalesce(user_id, '') FROM folders "
            "UNION ALL SELECT 'read record ' || book_id || ' of ' || user_id FROM user_book_read_records "
            "UNION ALL SELECT 'material ' || name || ' of ' || user_id FROM user_materials")));
        for (int row = 0; row < rows.size(); ++row) {
            found << rows.value(row, 0).toText();
        }
        found << QDir(notesFolder()).entryList(QDir::Files);
        return found.join(QLatin1Char('\n')).toStdString();
    }
    QString coverFile()
    {
        const QString path = storage.temporary() + QStringLiteral("/anna-cover.png");
        QImage image(40, 20, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }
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
};

QCoro::Task<> syncMaterials(ProviderContainer* scope)
{
    co_await syncRemoteMaterialsToLocal(*scope);
}

TEST_P(ImportSwitchTest, NothingOfOneAccountGoesOutOrLandsForTheOther)
{
    const ImportCase& c = GetParam();
    auto annaBought = std::make_shared<std::atomic<bool>>(c.entry != ImportEntry::purchase);
    serveImports(stub, annaBought);
    if (c.entry == ImportEntry::webImportHere) {
        stub.onJson("POST", "/api/articles/crawl", Json { { "code", 500 }, { "message", "cannot crawl" } });
    }
    signIn(kAnna);
    const std::shared_ptr<StubHold> held = *c.path ? stub.hold(c.method, c.path, 1) : nullptr;
    const size_t mark = stub.requests().size();
    ImportScreen screen(container.get(), clock);

    // The note page of the page rows, as Anna sees it: bought, its items loaded (the last of them
    // held where the page's own load waits).
    NoteDetailPage* notePage = nullptr;
    if (showsThePage(c.entry)) {
        notePage = screen.place(new NoteDetailPage(screen.context, kPaidNote, 0, screen.page));
        NoteDetailState* state = notePage->state();
        ASSERT_TRUE(waitUntil([&] {
            return state->load() == NoteDetailState::Load::Loaded && state->isMember()
                && notePage->comments()->load() == NoteCommentsState::Load::Loaded;
        }));
        if (c.entry != ImportEntry::notePage && state->canViewContent()) {
            ASSERT_TRUE(waitUntil([&] {
                const std::optional<NoteDetailState::ItemContent> last = state->itemContent(QStringLiteral("doc-2"));
                return last && !last->loading;
            }));
        }
    }
    std::optional<KeyedAsyncLock::Guard> lane;
    const QString firstChapter = QStringLiteral("11_%1_1").arg(clock->nowMs());
    if (c.entry == ImportEntry::bookImport) {
        lane.emplace(holdLane(firstChapter));
    }

    // Starts the work; it then waits where the case says.
    std::function<bool()> ended = [] { return true; };
    std::optional<QCoro::Task<>> running;
    switch (c.entry) {
    case ImportEntry::feedNote:
    case ImportEntry::feedCollection: {
        DiscussNote note;
        note.id = kFeedNote;
        note.userId = 900;
        if (c.entry == ImportEntry::feedCollection) {
            note.noteType = QStringLiteral("PACKAGE");
            note.items = { NotePackageItem { QStringLiteral("doc-1"), QStringLiteral("One"), 1 },
                NotePackageItem { QStringLiteral("doc-2"), QStringLiteral("Two"), 2 } };
        }
        auto* card = screen.place(new FeedNoteCard(note, screen.context, screen.page));
        QTest::mouseClick(card->findChild<FeedImportButton*>(), Qt::LeftButton);
        ended = [this] {
            return container->notifier(noteImportProvider).statusOf(kFeedNote) != NoteImportStatus::Importing;
        };
        break;
    }
    case ImportEntry::notePage:
        ended = [notePage] {
            return notePage->state()->load() == NoteDetailState::Load::Loaded
                && notePage->state()->currentUserId() == kBen.id;
        };
        break;
    case ImportEntry::noteCopy:
        notePage->state()->addToLibrary();
        ended = [notePage] { return !notePage->state()->addingToLibrary(); };
        break;
    case ImportEntry::purchase:
        notePage->state()->purchase();
        ended = [notePage] { return !notePage->state()->purchasing(); };
        break;
    case ImportEntry::comment:
        notePage->comments()->submit(QStringLiteral("anna says"));
        ended = [notePage] { return !notePage->comments()->submitting(); };
        break;
    case ImportEntry::commentDelete:
        notePage->comments()->confirmDelete(kAnnasComment);
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<AlertDialog*>(screen.overlays->topModalContent()); }));
        ended = [notePage] { return !notePage->comments()->isBusy(kAnnasComment); };
        break;
    case ImportEntry::commentReport:
        notePage->comments()->report(kAnnasComment);
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<CommentReportDialog*>(screen.overlays->topModalContent()); }));
        ended = [notePage] { return !notePage->comments()->isBusy(kAnnasComment); };
        break;
    case ImportEntry::publish: {
        auto* page = screen.place(
            new NotePublishPage(screen.context, QStringLiteral("anna title"), std::nullopt, std::nullopt, screen.page));
        const QString cover = coverFile();
        files->next = { cover };
        QTest::mouseClick(page->cover(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return page->coverFile() == cover; }));
        QTest::mouseClick(page->publishButton(), Qt::LeftButton);
        ended = [page] { return !page->isPublishing(); };
        break;
    }
    case ImportEntry::webImport:
    case ImportEntry::webImportHere: {
        LearningMaterial material;
        material.id = 12;
        material.name = QStringLiteral("anna material");
        material.url = stub.origin() + QStringLiteral("/anna-page");
        auto* page = screen.place(new MaterialWebViewPage(material, screen.context, screen.page));
        page->doImport();
        ended = [page] { return !page->isImporting(); };
        break;
    }
    case ImportEntry::materialSync:
        running.emplace(syncMaterials(container.get()));
        break;
    case ImportEntry::bookImport:
        running.emplace(importBookToNotebook(kAnnasMaterial, QStringLiteral("anna book"), annasChapters(), *container));
        break;
    case ImportEntry::bookImportAsked: {
        // The material card's button: the copy is for the learner who pressed it.
        LearningMaterial book;
        book.id = kAnnasMaterial;
        book.name = QStringLiteral("anna book");
        book.scope = QStringLiteral("PUBLIC");
        auto* button = screen.place(new AddToNotebookButton(book, screen.context, screen.page));
        button->click();
        ended = [button] { return !button->isImporting(); };
        break;
    }
    case ImportEntry::bookUpload: {
        // Anna presses 导入书籍; the file dialog is still open when Ben signs in, and Ben picks.
        auto* page = screen.place(new BookshelfPage(screen.context, screen.page));
        const QString book = storage.temporary() + QStringLiteral("/anna-book.epub");
        QFile file(book);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("anna book");
        file.close();
        files->next = { book };
        files->holding = true;
        running.emplace(page->importBook());
        ASSERT_TRUE(waitUntil([&] { return files->waiting == 1; }));
        break;
    }
    }

    // At the wait: the session passes to Ben, then the work goes on.
    if (held) {
        ASSERT_TRUE(waitUntil([&] { return held->waiting() == 1; })) << "the work waits on " << c.path;
        switchToBen();
        held->release();
    } else if (lane) {
        ASSERT_TRUE(laneWaiters(firstChapter, 1)) << "the copy waits for its first chapter's lane";
        switchToBen();
        lane.reset();
    } else {
        // A dialog of the screen asks Anna; Ben answers it.
        switchToBen();
        if (files->holding) {
            files->release();
        } else if (auto* alert = qobject_cast<AlertDialog*>(screen.overlays->topModalContent())) {
            alert->button(1)->click();
        } else if (auto* report = qobject_cast<CommentReportDialog*>(screen.overlays->topModalContent())) {
            QTest::mouseClick(report->reason(0), Qt::LeftButton, {}, QPoint(8, report->reason(0)->height() / 2));
            ASSERT_TRUE(report->submitButton()->isEnabled());
            QTest::mouseClick(report->submitButton(), Qt::LeftButton);
        }
    }
    if (running && c.entry == ImportEntry::bookUpload) {
        await(std::move(*running));
        EXPECT_EQ(screen.said().toStdString(), c.says);
    } else if (running) {
        // Work without a screen of its own: its failure is what its caller shows.
        std::string failure;
        try {
            await(std::move(*running));
        } catch (...) {
            failure = errorText(std::current_exception()).toStdString();
        }
        EXPECT_EQ(failure, c.says);
    } else {
        ASSERT_TRUE(waitUntil(ended)) << "the work ends";
        if (*c.says) {
            EXPECT_TRUE(waitUntil([&] { return screen.said().contains(QString::fromUtf8(c.says)); }))
                << "the screen says: " << screen.said().toStdString();
        }
    }
    settle();

    // Nothing of Anna's work went out with another token, nothing of hers was stored after her
    // session ended, and nothing was stored for Ben.
    EXPECT_EQ(workRequestsNotForAnna(mark, loadsItsOwn(c.entry)), std::vector<std::string>())
        << "Anna's work went out for another";
    EXPECT_EQ(stored(), "") << "stored after Anna's session ended";
    EXPECT_EQ(traces(QStringLiteral("BEN"), kBen.id), "") << "Ben's data landed";
    if (c.entry == ImportEntry::feedNote || c.entry == ImportEntry::feedCollection) {
        EXPECT_EQ(container->notifier(noteImportProvider).statusOf(kFeedNote), NoteImportStatus::Idle)
            << "Ben's card shows Anna's import as done";
    }
    if (notePage) {
        // The page shows the note as the service shows it to Ben: locked, none of Anna's items.
        NoteDetailState* state = notePage->state();
        ASSERT_TRUE(waitUntil(
            [&] { return state->load() == NoteDetailState::Load::Loaded && state->currentUserId() == kBen.id; }));
        EXPECT_FALSE(state->canViewContent());
        EXPECT_FALSE(state->itemContent(QStringLiteral("doc-1")).has_value());
        EXPECT_FALSE(state->itemContent(QStringLiteral("doc-2")).has_value());
        EXPECT_FALSE(state->addedToLibrary());
    }

    // Anna's next session copies her materials for her, with her token.
    if (c.entry == ImportEntry::materialSync) {
        signIn(kAnna);
        const size_t again = stub.requests().size();
        await(syncRemoteMaterialsToLocal(*container));
        EXPECT_EQ(workRequestsNotForAnna(again, false), std::vector<std::string>());
        EXPECT_EQ(stored(), "material anna book of 11");
    }
}

INSTANTIATE_TEST_SUITE_P(EveryImportAndWait, ImportSwitchTest,
    ::testing::Values(ImportCase { "feed_note", ImportEntry::feedNote, "POST", "/api/library/7001/copy",
                          "导入未完成：登录的账号已切换，请求未发送" },
        ImportCase { "feed_collection_first_copy", ImportEntry::feedCollection, "POST", "/api/library/doc-1/copy",
            "导入未完成：登录的账号已切换，请求未发送" },
        ImportCase { "feed_collection_last_copy", ImportEntry::feedCollection, "POST", "/api/library/doc-2/copy",
            "导入未完成：登录的账号已切换，请求未发送" },
        ImportCase { "note_page_items", ImportEntry::notePage, "GET", "/api/library/doc-2/public" },
        ImportCase { "note_copy_first", ImportEntry::noteCopy, "POST", "/api/library/doc-1/copy",
            "已添加 1 篇，其余未添加：登录的账号已切换，请求未发送" },
        ImportCase { "note_copy_last", ImportEntry::noteCopy, "POST", "/api/library/doc-2/copy",
            "已添加 2 篇，其余未添加：登录的账号已切换，请求未发送" },
        ImportCase { "purchase_order", ImportEntry::purchase, "POST", "/api/discuss/notes/77/purchase",
            "购买失败：登录的账号已切换，请求未发送" },
        ImportCase { "purchase_payment", ImportEntry::purchase, "POST", "/api/discuss/notes/77/pay" },
        ImportCase { "comment", ImportEntry::comment, "POST", "/api/discuss/notes/77/posts", "发布成功" },
        ImportCase { "comment_delete_confirmed_by_the_next", ImportEntry::commentDelete, "", "",
            "删除失败：登录的账号已切换，请求未发送" },
        ImportCase { "comment_report_sent_by_the_next", ImportEntry::commentReport, "", "",
            "举报失败：登录的账号已切换，请求未发送" },
        ImportCase { "publish_cover", ImportEntry::publish, "POST", "/api/files/upload",
            "发布失败：登录的账号已切换，请求未发送" },
        ImportCase { "publish_note", ImportEntry::publish, "POST", "/api/discuss/notes", "已发布" },
        ImportCase { "web_import_crawl", ImportEntry::webImport, "POST", "/api/articles/crawl",
            "登录的账号已切换，收到的内容未保存" },
        ImportCase {
            "web_import_here", ImportEntry::webImportHere, "GET", "/anna-page", "登录的账号已切换，收到的内容未保存" },
        ImportCase { "material_sync", ImportEntry::materialSync, "GET", "/api/materials" },
        ImportCase {
            "book_import_chapter_lane", ImportEntry::bookImport, "", "", "登录的账号已切换，收到的内容未保存" },
        ImportCase { "book_import_chapters", ImportEntry::bookImportAsked, "GET", "/api/materials/31/chapters",
            "登录的账号已切换，收到的内容未保存" },
        ImportCase { "book_upload_picked_by_the_next", ImportEntry::bookUpload, "", "",
            "导入失败：登录的账号已切换，请求未发送" }),
    [](const ::testing::TestParamInfo<ImportCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace kestrine::test
