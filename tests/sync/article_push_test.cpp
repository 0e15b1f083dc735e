/*
 * Drives the sending side of sync: articles, folders, attachments and signed-out deletes, against
 * a loopback stub that records what arrives. In the push tests a row and, where needed, a file are
 * put in place, a task is queued for it, a run sends it, and the test then compares the recorded
 * requests with the task and rows left in the database. A failed task is due again only after its
 * wait, so the fixture's clock has to be advanced before a second run. The last two suites skip
 * the queue and call the content gateway and the article file store directly.
 */
#include "sync/sync_fixture.h"

#include "core/errors/error_text.h"
#include "core/network/network_providers.h"
#include "core/storage/app_paths.h"
#include "core/storage/storage_providers.h"
#include "features/sync/data/article_file_store.h"
#include "features/sync/data/article_sync_gateway.h"
#include "features/sync/data/sync_queue_store.h"
#include "support/test_environment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <ctime>

using namespace kestrine;
using namespace kestrine::test;

namespace {

const QString kAdd = QStringLiteral("add");

// Local time is read in a fixed zone, so the timestamps of the meta part are known.
class FixedZone final {
public:
    // The member is initialised before the constructor's body runs, so TZ already holds the fixed
    // zone when the body makes the C library read it.
    FixedZone()
        : _zone("TZ", "Asia/Shanghai")
    {
        // Local time conversions may keep using the zone read earlier, so changing the variable
        // alone is not enough.
        tzset();
    }
    ~FixedZone() { tzset(); }

private:
    ScopedEnvironmentVariable _zone;
};

// Gives the first part of that name, or null when the request has none, which the tests use to
// show that no file was sent. The pointer leads into the request, so the request must outlive it.
const StubPart* partOf(const StubRequest& request, const std::string& name)
{
    for (const StubPart& part : request.parts) {
        if (part.name == name) {
            return &part;
        }
    }
    return nullptr;
}

// The raw text of the meta part, for checks on key order and on which values are quoted. A request
// without the part gives an empty string, so a comparison fails instead of reading through null.
std::string metaText(const StubRequest& request)
{
    const StubPart* meta = partOf(request, "meta");
    return meta ? meta->content : std::string();
}

// Adds the row only; the file itself comes from writeAttachmentFile. The size is 1 whatever the
// file holds, and no service id is set, so the row counts as not yet sent.
void addAttachmentRow(SyncFixture& f, const QString& noteId, const QString& name)
{
    await(f.db->insert(AttachmentsCompanion::insert(
        { .fileName = name, .fileSize = 1 }, { .docId = std::optional<QString>(noteId) })));
}

// Ordered by id, so a test can address rows by the order in which it inserted them.
std::vector<Attachment> attachmentRows(SyncFixture& f)
{
    return await(f.db->select<AttachmentsTable>({ .orderBy = { AttachmentsTable::id.asc() } }));
}

// Compares the whole meta text, so a renamed, moved or retyped key fails the test. Values the note
// lacks are sent as null, not left out.
TEST(ArticlePush, MetaHasItsTenKeysInOrderWithTheirKinds)
{
    // Declared before the fixture, so the zone holds for as long as the fixture lives.
    const FixedZone zone;
    SyncFixture f;
    f.acceptPushes();
    const qint64 note = f.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
        { .title = optionalText("Title \"quoted\""),
            .fileName = optionalText("n1.md"),
            .sortOrder = qint64(3),
            .syncId = optionalText("sid-1"),
            .version = qint64(3),
            .lastModifiedAt = std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(1'700'000'000)) }));
    f.writeNoteFile(QStringLiteral("n1"), QStringLiteral("# 笔记\n正文"));
    await(enqueueArticleChange(*f.container, note, kAdd, test::learnerGuardOf(*f.container)));
    EXPECT_TRUE(f.flush().allDone());
    const std::vector<StubRequest> pushes = f.pushes();
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_EQ(pushes[0].path, "/api/api/article/sync-push");
    // The sort order is stored as a number but goes out as the string "3", while the version stays
    // a number. The time carries no zone: 1'700'000'000 is 22:13:20 UTC on 14 November 2023, which
    // is 06:13:20 on the 15th eight hours east.
    EXPECT_EQ(metaText(pushes[0]),
        R"({"syncId":"sid-1","version":3,"title":"Title \"quoted\"","sourceType":"NOTE","sourceBookId":null,)"
        R"("sortOrder":"3","folderSyncId":null,"deletedAt":null,"fileName":"n1.md",)"
        R"("lastModifiedAt":"2023-11-15T06:13:20.000"})");
    const StubPart* file = partOf(pushes[0], "file");
    ASSERT_NE(file, nullptr);
    // The part's file name is fixed; the note's own name, n1.md, travels in the meta part.
    EXPECT_EQ(file->fileName, "content.md");
    EXPECT_EQ(file->content, "# 笔记\n正文");
}

// Shows where the file part comes from when the note's own file is missing, and when a push has no
// such part at all.
TEST(ArticlePush, MissingTimesAndOtherKindsOfArticle)
{
    const FixedZone zone;
    SyncFixture f;
    f.acceptPushes();
    // A book: meta only. Its change time is the clock's, its deletion time a local timestamp.
    const qint64 book = f.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("EPUB_BOOK") },
        { .sourceBookId = std::optional<qint64>(12),
            .syncId = optionalText("book_12"),
            .deletedAt = std::optional<QDateTime>(QDateTime::fromSecsSinceEpoch(1'600'000'000)) }));
    // A note without its file: the article content store's copy; a note with neither: meta only.
    const qint64 stored = f.addNote(QStringLiteral("gone"), std::nullopt);
    // The row's sync id is made to differ from its file name "gone", which shows that the content
    // store is looked up by sync id.
    await(f.db->update(ArticlesCompanion { .syncId = optionalText("stored") }, ArticlesTable::id == stored));
    await(ArticleFileStore::writeContent(
        f.container->read(appPathsProvider), QStringLiteral("stored"), QStringLiteral("from the store")));
    const qint64 bare = f.addNote(QStringLiteral("bare"), std::nullopt);
    // The order matters: the checks below take the pushes by position, the book first, then the
    // stored note, then the bare one.
    for (const qint64 row : { book, stored, bare }) {
        await(enqueueArticleChange(*f.container, row, kAdd, test::learnerGuardOf(*f.container)));
    }
    EXPECT_EQ(f.flush().done, 3);
    const std::vector<StubRequest> pushes = f.pushes();
    ASSERT_EQ(pushes.size(), 3u);
    const Json bookMeta = SyncFixture::metaOf(pushes[0]);
    EXPECT_EQ(bookMeta["sourceBookId"], 12);
    // 1'600'000'000 is 12:26:40 UTC, so 20:26:40 in the fixed zone.
    EXPECT_EQ(bookMeta["deletedAt"], "2020-09-13T20:26:40.000");
    EXPECT_EQ(bookMeta["lastModifiedAt"], "2023-11-15T06:13:20.000");
    EXPECT_EQ(bookMeta["title"], nullptr);
    EXPECT_EQ(partOf(pushes[0], "file"), nullptr);
    ASSERT_NE(partOf(pushes[1], "file"), nullptr);
    EXPECT_EQ(partOf(pushes[1], "file")->content, "from the store");
    EXPECT_EQ(partOf(pushes[2], "file"), nullptr);
}

// A note must not reach the service before its folder is known there. Its task fails without a
// request and is kept with its operation unchanged, to be tried again later.
TEST(ArticlePush, ANoteWaitsForItsFolderAndIsQueuedAgain)
{
    SyncFixture f;
    f.acceptFolders();
    f.acceptPushes();
    const qint64 folder = f.addFolder(QStringLiteral("Unsynced"));
    const qint64 note = f.addNote(QStringLiteral("inside"), folder);
    await(enqueueArticleChange(*f.container, note, QStringLiteral("update"), test::learnerGuardOf(*f.container)));
    const QString uuid = f.article(note).syncId.value();
    const SyncFlushResult first = f.flush();
    EXPECT_EQ(first.retried, 1);
    EXPECT_TRUE(f.stub.requests().empty());
    const SyncQueueData waiting = f.task(QStringLiteral("article"), uuid);
    EXPECT_EQ(waiting.errorMsg, optionalText("folder not synced yet"));
    EXPECT_EQ(waiting.retryCount, 1);
    // The first retry is due 2000 ms after the failure, so the two-second advance below is just
    // enough to make the task run again.
    EXPECT_EQ(waiting.nextRetryAt, f.clock->nowMs() + 2000);
    EXPECT_EQ(waiting.opType, QStringLiteral("update"));

    // Once the folder is queued and sent, the note goes, after a request for its folder.
    f.clock->advance(std::chrono::seconds(2));
    await(enqueueFolderChange(*f.container, folder, kAdd, test::learnerGuardOf(*f.container)));
    // Queuing a folder change starts a run by itself; waiting for it here keeps the next flush
    // from meeting a run still in progress.
    f.settle();
    // This checks only that the flush took place. What it achieved is read from the requests and
    // the task below.
    EXPECT_TRUE(f.flush().ran);
    const std::vector<StubRequest> requests = f.stub.requests();
    ASSERT_EQ(requests.size(), 3u);
    // The first of the two folder posts belongs to the folder's own task, the second to the note's
    // push, which asks for its folder again before it sends.
    EXPECT_EQ(requests[0].path, "/api/folders");
    EXPECT_EQ(requests[1].path, "/api/folders");
    EXPECT_EQ(requests[2].path, "/api/api/article/sync-push");
    EXPECT_EQ(SyncFixture::metaOf(requests[2])["folderSyncId"], f.folder(folder).syncId.value().toStdString());
    EXPECT_EQ(f.task(QStringLiteral("article"), uuid).syncStatus, QStringLiteral("success"));
}

// The folder is already bound to remote id 9, yet the push still posts it, and the sync id in the
// answer replaces the local one.
TEST(ArticlePush, EveryPushIntoAFolderPostsTheFolderAndTakesTheServiceSyncId)
{
    SyncFixture f;
    f.acceptPushes();
    // Paths given to reply() lack the leading /api that the recorded requests show.
    f.reply("POST", "/folders", Json { { "id", 9 }, { "name", "Bound" }, { "syncId", "  srv-9 " } });
    const qint64 folder = f.addFolder(QStringLiteral("Bound"));
    // Binding the folder beforehand lets the note's push go ahead at once; "local-9" is what the
    // post must then carry as clientSyncId.
    await(f.db->update(FoldersCompanion { .remoteId = std::optional<qint64>(9), .syncId = optionalText("local-9") },
        FoldersTable::id == folder));
    const qint64 note = f.addNote(QStringLiteral("n"), folder);
    await(enqueueArticleChange(*f.container, note, kAdd, test::learnerGuardOf(*f.container)));
    EXPECT_TRUE(f.flush().allDone());
    const std::vector<StubRequest> creates = f.stub.requestsTo("/api/folders");
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(creates[0].json(), (Json { { "name", "Bound" }, { "clientSyncId", "local-9" } }));
    // The spaces around the service's id are trimmed for the meta part, while the folder's row
    // keeps the id exactly as it came.
    EXPECT_EQ(SyncFixture::metaOf(f.pushes().at(0))["folderSyncId"], "srv-9");
    EXPECT_EQ(f.folder(folder).syncId, optionalText("  srv-9 "));
}

// Attachment uploads follow the article push and are tracked per row, so a failure halfway loses
// nothing already confirmed.
TEST(ArticlePush, AttachmentsGoOncePerNameAndTheirIdsAreWrittenBackAtOnce)
{
    SyncFixture f;
    // The push answer gives the article the service id 77, which the upload path is built from.
    f.acceptPushes(77);
    // Shared because the handler keeps its own copies while the test reads the count and flips the
    // switch between runs.
    auto uploads = std::make_shared<std::atomic<int>>(0);
    auto failSecond = std::make_shared<std::atomic<bool>>(true);
    f.stub.on("POST", "/api/articles/77/attachments", [uploads, failSecond](const StubRequest& request) {
        const int n = uploads->fetch_add(1);
        const std::string name = request.parts.empty() ? "" : request.parts[0].fileName;
        if (name == "b.png" && failSecond->load()) {
            return StubResponse::json(Json { { "message", "full" } }, 500);
        }
        return StubResponse::json(envelopeOf(Json { { "id", name == "a.png" ? 501 : 502 }, { "n", n } }));
    });
    const qint64 note = f.addNote(QStringLiteral("att"), std::nullopt);
    f.writeNoteFile(QStringLiteral("att"), QStringLiteral("text"));
    f.writeAttachmentFile(QStringLiteral("att"), QStringLiteral("a.png"), "AAAA");
    f.writeAttachmentFile(QStringLiteral("att"), QStringLiteral("b.png"), "BBBB");
    f.writeAttachmentFile(QStringLiteral("att"), QStringLiteral("empty.txt"), QByteArray());
    // Four rows for three names: the two a.png rows must share one upload.
    for (const char* name : { "a.png", "empty.txt", "a.png", "b.png" }) {
        addAttachmentRow(f, QStringLiteral("att"), QString::fromUtf8(name));
    }
    await(enqueueArticleChange(*f.container, note, kAdd, test::learnerGuardOf(*f.container)));

    // The second file fails: the first keeps the id it got.
    EXPECT_EQ(f.flush().retried, 1);
    std::vector<Attachment> rows = attachmentRows(f);
    EXPECT_EQ(rows[0].serverAttachmentId, std::optional<qint64>(501));
    // The second a.png row gets the same id without an upload of its own.
    EXPECT_EQ(rows[2].serverAttachmentId, std::optional<qint64>(501));
    EXPECT_EQ(rows[0].syncStatus, QStringLiteral("synced"));
    EXPECT_FALSE(rows[3].serverAttachmentId.has_value());
    // One upload for a.png and one refused for b.png; the empty file makes none.
    EXPECT_EQ(uploads->load(), 2);

    // The next attempt sends only what the service has not confirmed.
    failSecond->store(false);
    f.clock->advance(std::chrono::seconds(2));
    EXPECT_TRUE(f.flush().allDone());
    // Two from the first run and one for b.png now. Sending a.png again would make it four.
    EXPECT_EQ(uploads->load(), 3);
    const std::vector<StubRequest> sent = f.stub.requestsTo("/api/articles/77/attachments");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].parts.at(0).fileName, "a.png");
    EXPECT_EQ(sent[0].parts.at(0).content, "AAAA");
    EXPECT_EQ(sent[2].parts.at(0).fileName, "b.png");
    // The earlier list is a snapshot, so the rows are read again to see the id written by the
    // second run.
    rows = attachmentRows(f);
    EXPECT_EQ(rows[3].serverAttachmentId, std::optional<qint64>(502));
    // The empty file is never sent and its row stays as it was.
    EXPECT_FALSE(rows[1].serverAttachmentId.has_value());
}

// Both the row and a file with content exist, so only the article id of 0 keeps the upload from
// happening. The push itself still counts as done, and it is the single request.
TEST(ArticlePush, NoAttachmentsWithoutAServiceArticleId)
{
    SyncFixture f;
    f.acceptPushes(0);
    const qint64 note = f.addNote(QStringLiteral("att"), std::nullopt);
    f.writeAttachmentFile(QStringLiteral("att"), QStringLiteral("a.png"), "AAAA");
    addAttachmentRow(f, QStringLiteral("att"), QStringLiteral("a.png"));
    await(enqueueArticleChange(*f.container, note, kAdd, test::learnerGuardOf(*f.container)));
    EXPECT_TRUE(f.flush().allDone());
    EXPECT_EQ(f.stub.requests().size(), 1u);
}

// The answer arrives but has a number where the sync id should be text. The task is then kept for
// a retry instead of being marked as sent.
TEST(ArticlePush, AReplyOfTheWrongKindFailsThePush)
{
    SyncFixture f;
    f.reply("POST", "/api/article/sync-push", Json { { "syncId", 5 }, { "version", 1 } });
    const qint64 note = f.addNote(QStringLiteral("n"), std::nullopt);
    await(enqueueArticleChange(*f.container, note, kAdd, test::learnerGuardOf(*f.container)));
    EXPECT_EQ(f.flush().retried, 1);
}

// Runs one folder through its three operations. Each change is settled before the next is queued,
// because the update and the delete need the remote id 100 that the create brought back.
TEST(ArticlePush, FolderTasksCreateUpdateAndDelete)
{
    SyncFixture f;
    f.acceptFolders();
    f.reply("PUT", "/folders/100", Json { { "id", 100 }, { "name", "Renamed" } });
    f.reply("DELETE", "/folders/100", nullptr);
    const qint64 folder = f.addFolder(QStringLiteral("F"), std::nullopt, 4);
    await(enqueueFolderChange(*f.container, folder, kAdd, test::learnerGuardOf(*f.container)));
    f.settle();
    EXPECT_EQ(f.folder(folder).remoteId, std::optional<qint64>(100));
    await(f.db->update(FoldersCompanion { .name = QStringLiteral("Renamed") }, FoldersTable::id == folder));
    await(enqueueFolderChange(*f.container, folder, QStringLiteral("update"), test::learnerGuardOf(*f.container)));
    f.settle();
    await(enqueueFolderChange(*f.container, folder, QStringLiteral("delete"), test::learnerGuardOf(*f.container)));
    f.settle();
    const std::vector<StubRequest> requests = f.stub.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].method, "PUT");
    // Here the sort order goes out as a number, unlike the string in an article's meta part.
    EXPECT_EQ(requests[1].json(), (Json { { "name", "Renamed" }, { "sortOrder", 4 } }));
    EXPECT_EQ(requests[2].method, "DELETE");
    EXPECT_EQ(requests[2].path, "/api/folders/100");

    // A queued "add" whose folder row is gone fails like any other failure.
    const QString uuid = f.folder(folder).syncId.value();
    // The folder's row is still there after the delete was sent, so the test removes it itself,
    // having first read the sync id that finds the task.
    await(f.db->deleteWhere<FoldersTable>(FoldersTable::id == folder));
    // The finished task is turned back into a pending "add" directly in the table. No enqueue call
    // starts a run this time, so the flush below has to.
    await(f.db->update(SyncQueueCompanion { .opType = kAdd, .syncStatus = QStringLiteral("pending") },
        SyncQueueTable::resourceUuid == uuid));
    EXPECT_EQ(f.flush().retried, 1);
    EXPECT_EQ(f.task(QStringLiteral("folder"), uuid).errorMsg, optionalText("folder not found"));
}

// A note deleted on this machine while its account was signed out is deleted at the service under
// the key the service knows it by (its sync id, never its file name), and a service that no longer
// has it counts as done.
TEST(ArticlePush, ANoteDeletedWhileSignedOutGoesUnderItsKeyAndOneTheServiceLacksIsDone)
{
    // The status serves both as the HTTP status and as the code in the body, and each case gets a
    // fresh fixture, so neither sees the other's task.
    struct Case {
        const char* name;
        int status;
    };
    for (const Case& c : { Case { "the service deletes it", 200 }, Case { "the service has it no more", 404 } }) {
        SCOPED_TRACE(c.name);
        SyncFixture f;
        // The file name holds ".md" twice. Only the last one is the extension: the note is found
        // as "notes.md-2024", while cutting at the first would leave "notes".
        const qint64 row = f.addArticle(ArticlesCompanion::insert({ .sourceType = QStringLiteral("NOTE") },
            { .userId = optionalText("7"),
                .fileName = optionalText("notes.md-2024.md"),
                .syncId = optionalText("sid-d") }));
        f.stub.onJson("DELETE", "/api/library/sid-d", Json { { "code", c.status }, { "message", "m" } }, c.status);
        // Built on the fixture's database and clock, so the run started by flush() finds the task
        // queued here.
        const SyncQueueStore queue(f.db, f.clock);
        ASSERT_EQ(
            await(queue.queueSignedOutDelete(QStringLiteral("notes.md-2024"), std::nullopt)), std::optional<qint64>(7));

        const SyncFlushResult result = f.flush();
        EXPECT_EQ(result.done, 1);
        const std::vector<StubRequest> requests = f.stub.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests.front().method, "DELETE");
        EXPECT_EQ(requests.front().path, "/api/library/sid-d");
        EXPECT_EQ(f.task(QStringLiteral("article"), QStringLiteral("sid-d")).syncStatus, QStringLiteral("success"));
        // The row is gone altogether once the delete is settled, in the 404 case as well, and
        // nothing remains unsent for the account.
        EXPECT_TRUE(await(f.db->select<ArticlesTable>({ .where = ArticlesTable::id == row })).empty());
        EXPECT_EQ(await(queue.unsentCount(7)), 0);
    }
}

// Separates text the service does not have, which gives no value, from a failed request, which
// throws. A caller can thus tell a missing note from an outage.
TEST(ArticleSyncGatewayContent, MissingTextIsNoneAndOtherFailuresPass)
{
    ServiceStub stub;
    ArticleSyncGateway gateway(
        createPlainHttpClient(stub.origin() + QStringLiteral("/api"), TransferLimits {}, kMaxServiceAnswerBytes));
    stub.on("GET", "/api/api/article/a b/content.md",
        [](const StubRequest&) { return StubResponse::text("# Hello", "text/markdown"); });
    stub.onJson("GET", "/api/api/article/broken/content.md", Json { { "message", "x" } }, 500);
    EXPECT_EQ(await(gateway.getContentMd(QStringLiteral("a b"))), optionalText("# Hello"));
    // No answer is set up for this id, and what the stub replies by itself is read as missing
    // text.
    EXPECT_EQ(await(gateway.getContentMd(QStringLiteral("unknown"))), std::nullopt);
    EXPECT_THROW(await(gateway.getContentMd(QStringLiteral("broken"))), HttpException);
    // An id that would leave its path segment never becomes a request.
    EXPECT_THROW(await(gateway.getContentMd(QStringLiteral("../folders"))), ArgumentError);
    // One request each for "a b", "unknown" and "broken"; the fourth call throws before sending
    // anything.
    EXPECT_EQ(stub.requests().size(), 3u);
}

TEST(ArticleFileStoreTest, ContentLivesUnderTheArticlesFolder)
{
    TemporaryStorage storage;
    const std::shared_ptr<AppPaths> paths = storage.paths();
    const QString articles = await(paths->articles());
    EXPECT_EQ(await(ArticleFileStore::readContent(paths, QStringLiteral("unknown"))), std::nullopt);
    // Reading an id without content still creates its folder, which is why "unknown" is counted at
    // the end.
    EXPECT_TRUE(QFileInfo(articles + QStringLiteral("/unknown")).isDir());
    await(ArticleFileStore::writeContent(paths, QStringLiteral("s1"), QStringLiteral("第一版")));
    await(ArticleFileStore::writeContent(paths, QStringLiteral("s1"), QStringLiteral("第二版")));
    EXPECT_EQ(await(ArticleFileStore::readContent(paths, QStringLiteral("s1"))), optionalText("第二版"));
    // Replacing only where a copy exists: nothing is created for an id without one.
    EXPECT_TRUE(await(ArticleFileStore::replaceContentIfPresent(paths, QStringLiteral("s1"), QStringLiteral("锁定"))));
    EXPECT_EQ(await(ArticleFileStore::readContent(paths, QStringLiteral("s1"))), optionalText("锁定"));
    EXPECT_FALSE(await(ArticleFileStore::replaceContentIfPresent(paths, QStringLiteral("s2"), QStringLiteral("x"))));
    EXPECT_FALSE(QFileInfo::exists(articles + QStringLiteral("/s2")));
    // Names from the service are stored under their safe form, with a suffix made from the id when
    // that form changed it, so ids alike once made safe keep apart.
    await(ArticleFileStore::writeContent(paths, QStringLiteral("a:b"), QStringLiteral("colon")));
    // This id is already in its safe form, so it keeps the plain folder name, and only "a:b" gets
    // a suffix.
    await(ArticleFileStore::writeContent(paths, QStringLiteral("a_b"), QStringLiteral("underscore")));
    // The suffix is the first eight hex digits of the SHA-256 of the id as it was before being
    // made safe.
    const QString suffix = QString::fromLatin1(
        QCryptographicHash::hash(QByteArrayLiteral("a:b"), QCryptographicHash::Sha256).toHex().left(8));
    EXPECT_TRUE(QFileInfo(articles + QStringLiteral("/a_b-") + suffix + QStringLiteral("/content.md")).isFile());
    EXPECT_EQ(await(ArticleFileStore::readContent(paths, QStringLiteral("a:b"))), optionalText("colon"));
    EXPECT_EQ(await(ArticleFileStore::readContent(paths, QStringLiteral("a_b"))), optionalText("underscore"));
    // Ids that are empty, name a directory or contain a separator. Reading gives none and
    // replacing gives false, but writing throws, so content that cannot be stored is not dropped
    // silently.
    for (const char* bad : { "", ".", "..", "a/b", "a\\b", "../../x" }) {
        const QString id = QString::fromUtf8(bad);
        EXPECT_EQ(await(ArticleFileStore::readContent(paths, id)), std::nullopt) << bad;
        EXPECT_THROW(await(ArticleFileStore::writeContent(paths, id, QStringLiteral("x"))), ArgumentError) << bad;
        EXPECT_FALSE(await(ArticleFileStore::replaceContentIfPresent(paths, id, QStringLiteral("x")))) << bad;
    }
    // The four entries are unknown, s1, a_b and the suffixed folder for "a:b"; neither "s2" nor a
    // refused id has added one.
    EXPECT_EQ(QDir(articles).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 4);
}

} // namespace
