/*
 * Checks the library client: which request each call sends, how it reads the reply, and which text
 * a failure gives. The calls run over HTTP against a stub on the local machine, and replies are
 * registered before the call that needs them. Recorded requests are then read by path and in the
 * order of arrival, so the order of calls in a test decides the indexes in its assertions.
 * Failures arrive as exceptions here, and a helper turns them into text for comparison.
 */
#include "features/notes/data/library_remote_service.h"

#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "support/service_stub.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace kestrine;
using namespace kestrine::test;

namespace {

Json libraryEnvelope(const Json& data)
{
    return Json { { "code", 200 }, { "message", "ok" }, { "data", data } };
}

// The text form of a task's failure, "ok" when it succeeds.
template <class T> QString outcomeOf(QCoro::Task<T>&& task)
{
    try {
        await(std::move(task));
        return QStringLiteral("ok");
    } catch (...) {
        // Has to run inside the handler, where current_exception still refers to the failure.
        // Catching everything lets failures of different types be compared as text.
        return errorText(std::current_exception());
    }
}

class LibraryRemoteServiceTest : public ::testing::Test {
protected:
    // Built before the service, which takes its base address from stub.origin().
    ServiceStub stub;
    LibraryRemoteService service { createPlainHttpClient(
        stub.origin() + QStringLiteral("/api"), TransferLimits {}, kMaxServiceAnswerBytes) };

    void reply(const std::string& method, const std::string& path, const Json& data)
    {
        // Adds the /api prefix that the service's base address carries, so tests can name paths
        // the way the service does.
        stub.onJson(method, "/api" + path, libraryEnvelope(data));
    }
    // Fetches the request for a path that should have been used once. ASSERT cannot be used in a
    // function that returns a value, so the count is checked with EXPECT, and an empty request
    // stands in when there is none to return.
    StubRequest only(const std::string& path) const
    {
        const auto requests = stub.requestsTo("/api" + path);
        EXPECT_EQ(requests.size(), 1u) << path;
        return requests.empty() ? StubRequest {} : requests.front();
    }
};

TEST_F(LibraryRemoteServiceTest, FoldersAndDocumentsSendTheirRequests)
{
    const Json folder { { "id", 4 }, { "name", "Inbox" }, { "sortOrder", 2 }, { "syncId", "f-4" } };
    // The 7 and the "x" are no objects and are dropped from the list, which leaves one folder.
    reply("GET", "/folders", Json::array({ folder, 7, "x" }));
    reply("POST", "/folders", folder);
    reply("PUT", "/folders/4", folder);
    reply("DELETE", "/folders/4", nullptr);
    reply("GET", "/library", Json::array({ { { "id", "n1" }, { "name", "Note" }, { "articleId", 9 } } }));
    // Registered with a plain space, while the client sends it escaped.
    reply("GET", "/library/n 1", Json { { "id", "n 1" }, { "name", "Note" }, { "content", "# Note" } });
    reply("PUT", "/library/n1", Json { { "id", "n1" }, { "name", "New" } });
    // A delete succeeds whatever data the reply carries, be it this text or the null of the folder
    // above.
    reply("DELETE", "/library/n1", "whatever");

    const auto folders = await(service.listFolders());
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders.front().syncId, QStringLiteral("f-4"));
    EXPECT_EQ(await(service.createFolder(QStringLiteral("Inbox"))).id, 4);
    await(service.createFolder(QStringLiteral("Inbox"), QStringLiteral("c-1")));
    EXPECT_EQ(await(service.updateFolder(4, QStringLiteral("Inbox"))).name, QStringLiteral("Inbox"));
    await(service.updateFolder(4, QStringLiteral("Inbox"), 3));
    await(service.deleteFolder(4));
    EXPECT_EQ(await(service.listLibrary(4)).front().articleId, 9);
    EXPECT_EQ(await(service.getDoc(QStringLiteral("n 1"))).content, QStringLiteral("# Note"));
    EXPECT_EQ(await(service.updateDoc(QStringLiteral("n1"), QStringLiteral("text"), QStringLiteral("New"))).name,
        QStringLiteral("New"));
    await(service.deleteDoc(QStringLiteral("n1")));

    const auto creates = stub.requestsTo("/api/folders");
    ASSERT_EQ(creates.size(), 3u); // the list and two creates
    // An argument that is not given leaves its key out of the body and is not sent as null;
    // clientSyncId appears only in the second create.
    EXPECT_EQ(creates[1].json().dump(), R"({"name":"Inbox"})");
    EXPECT_EQ(creates[2].json().dump(), R"({"name":"Inbox","clientSyncId":"c-1"})");
    const auto updates = stub.requestsTo("/api/folders/4");
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates[0].method, "PUT");
    // Likewise without sortOrder, so a plain rename does not send a position.
    EXPECT_EQ(updates[0].json().dump(), R"({"name":"Inbox"})");
    EXPECT_EQ(updates[1].json().dump(), R"({"name":"Inbox","sortOrder":3})");
    EXPECT_EQ(updates[2].method, "DELETE");
    EXPECT_EQ(only("/library").param("folderId"), "4");
    // The stub finds the request by its decoded path, while target keeps what was sent, with the
    // space as %20.
    EXPECT_EQ(only("/library/n 1").target, "/api/library/n%201");
    const auto docs = stub.requestsTo("/api/library/n1");
    ASSERT_EQ(docs.size(), 2u);
    // The call passes the content before the name, and the body puts them under the right keys in
    // the opposite order.
    EXPECT_EQ(docs[0].json().dump(), R"({"name":"New","content":"text"})");
    EXPECT_EQ(docs[1].method, "DELETE");
}

TEST_F(LibraryRemoteServiceTest, ListShapesAndTheirFailures)
{
    struct Case {
        const char* name;
        Json data;
        QString folders; // strict
        QString attachments; // lenient
        QString vocabulary; // plain
    };
    const Json attachment { { "id", 3 }, { "fileName", "a.png" }, { "fileSize", 10 } };
    const Json word { { "word", "apple" } };
    // Elements that are not objects are skipped by all three readers, so the first row counts 2 of
    // 4. They differ when the data is no list: folders fail, attachments also look for a list
    // under data, and vocabulary comes back empty.
    const std::vector<Case> cases = {
        { "array", Json::array({ attachment, 1, "t", word }), "ok 2", "ok 2", "ok 2" },
        { "object holding a list", Json { { "data", Json::array({ attachment }) } },
            "UnknownFailure: 服务端返回的列表格式不正确", "ok 1", "ok 0" },
        { "text", "nope", "UnknownFailure: 服务端返回的列表格式不正确", "ok 0", "ok 0" },
        { "null", nullptr, "UnknownFailure: 服务端返回的列表格式不正确", "ok 0", "ok 0" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceStub local;
        LibraryRemoteService client { createPlainHttpClient(
            local.origin() + QStringLiteral("/api"), TransferLimits {}, kMaxServiceAnswerBytes) };
        // The three paths get the same data, so a difference in the outcome can only come from how
        // the client reads each list.
        local.onJson("GET", "/api/folders", libraryEnvelope(c.data));
        local.onJson("GET", "/api/articles/5/attachments", libraryEnvelope(c.data));
        local.onJson("GET", "/api/vocabulary/article/5", libraryEnvelope(c.data));
        // Generic because the three calls return lists of different types. The count and the
        // failure text share one string form, so one table column can expect either.
        const auto count = [](auto&& task) {
            try {
                return QStringLiteral("ok %1").arg(await(std::move(task)).size());
            } catch (...) {
                return errorText(std::current_exception());
            }
        };
        EXPECT_EQ(count(client.listFolders()), c.folders);
        EXPECT_EQ(count(client.getAttachments(5)), c.attachments);
        EXPECT_EQ(count(client.getVocabulariesByArticle(5)), c.vocabulary);
    }
}

TEST_F(LibraryRemoteServiceTest, EnvelopeFailuresAndObjectReplies)
{
    // The quota failure replaces the service's message with a fixed text, while the validation
    // failure below keeps it.
    stub.onJson("GET", "/api/user-book-read-record/list", Json { { "code", 402 }, { "message", "quota" } });
    stub.onJson("POST", "/api/folders", Json { { "code", 400 }, { "message", "名称重复" } });
    // A document must be an object, so an empty array is an error here although it would do for a
    // list.
    reply("GET", "/library/x", Json::array());
    // Here the HTTP status itself is 500, which gives the status text instead of a failure built
    // from the envelope.
    stub.onJson("GET", "/api/annotations/article/5", Json { { "code", 500 } }, 500);
    EXPECT_EQ(outcomeOf(service.listBookRecords()), QStringLiteral("QuotaFailure: AI 额度不足，请升级会员"));
    EXPECT_EQ(outcomeOf(service.createFolder(QStringLiteral("a"))), QStringLiteral("ValidationFailure: 名称重复"));
    EXPECT_EQ(
        outcomeOf(service.getDoc(QStringLiteral("x"))), QStringLiteral("UnknownFailure: 服务端返回的数据格式不正确"));
    EXPECT_EQ(outcomeOf(service.getAnnotations(5)), QStringLiteral("服务请求失败（状态码 500），请稍后重试"));
}

TEST_F(LibraryRemoteServiceTest, SentencesAnnotationsBooksAndVocabulary)
{
    const Json sentence { { "id", 21 }, { "articleId", 5 }, { "sentenceText", "Hi." } };
    // The list lies one level deeper, under a data key inside the envelope's data, and still has
    // to be found.
    reply("GET", "/sentences", Json { { "data", Json::array({ sentence }) } });
    reply("POST", "/sentences", sentence);
    reply("DELETE", "/sentences/21", nullptr);
    reply("GET", "/annotations/article/5",
        Json::array({ { { "id", 1 }, { "selectedText", "Hi" }, { "content", "n" } } }));
    // The null folderId has to be accepted: the record is listed all the same.
    reply("GET", "/user-book-read-record/list",
        Json::array({ { { "id", 1 }, { "bookId", 8 }, { "folderId", nullptr } } }));
    // Has neither word nor phonetic, so the values must come from lemma and ipaGeneral.
    reply("GET", "/vocabulary/article/5", Json::array({ { { "lemma", "run" }, { "ipaGeneral", "rʌn" } } }));

    EXPECT_EQ(await(service.getSentences(5)).front().id, 21);
    await(service.addSentence(5, QStringLiteral("Hi.")));
    await(service.addSentence(5, QStringLiteral("Hi."), QStringLiteral("r"), QStringLiteral("t")));
    await(service.deleteSentence(21));
    EXPECT_EQ(await(service.getAnnotations(5)).front().content, QStringLiteral("n"));
    EXPECT_EQ(await(service.listBookRecords()).front().bookId, 8);
    const auto words = await(service.getVocabulariesByArticle(5));
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words.front().word, QStringLiteral("run"));
    EXPECT_EQ(words.front().phonetic, QStringLiteral("rʌn"));

    const auto gets = stub.requestsTo("/api/sentences");
    // One GET and two POSTs share this path, in the order of the calls above.
    ASSERT_EQ(gets.size(), 3u);
    EXPECT_EQ(gets[0].param("articleId"), "5");
    // Remark and tags are left out when they are not given.
    EXPECT_EQ(gets[1].json().dump(), R"({"articleId":5,"sentenceText":"Hi."})");
    EXPECT_EQ(gets[2].json().dump(), R"({"articleId":5,"sentenceText":"Hi.","remark":"r","tags":"t"})");
    EXPECT_EQ(only("/sentences/21").method, "DELETE");
}

TEST_F(LibraryRemoteServiceTest, CrawlAndShareLinkReadTheirData)
{
    struct Case {
        Json data;
        QString share;
    };
    // A bare text must not be empty, but an empty url inside an object is returned as it is. A url
    // that is not text fails, and so does null.
    const std::vector<Case> cases = {
        { "https://s.test/a", "https://s.test/a" },
        { "", "UnknownFailure: 分享接口返回的数据格式不正确" },
        { Json { { "url", "" } }, "" },
        { Json { { "url", 3 } }, "UnknownFailure: 分享接口返回的数据格式不正确" },
        { nullptr, "UnknownFailure: 分享接口返回的数据格式不正确" },
    };
    for (const Case& c : cases) {
        ServiceStub local;
        LibraryRemoteService client { createPlainHttpClient(
            local.origin() + QStringLiteral("/api"), TransferLimits {}, kMaxServiceAnswerBytes) };
        local.onJson("POST", "/api/share/article", libraryEnvelope(c.data));
        try {
            // The share column holds either the link or the failure text, so the same value is
            // compared on both ways out.
            EXPECT_EQ(await(client.createShareLink(QStringLiteral("body"), QString(), QStringLiteral("T"))), c.share);
        } catch (...) {
            EXPECT_EQ(errorText(std::current_exception()), c.share);
        }
        // The empty summary is left out of the body; the later call with "sum" shows that it is
        // sent otherwise.
        EXPECT_EQ(local.requests().front().json().dump(), R"({"title":"T","content":"body"})");
    }
    reply("POST", "/share/article", "u");
    await(service.createShareLink(QStringLiteral("body"), QStringLiteral("sum"), QStringLiteral("T")));
    EXPECT_EQ(only("/share/article").json().dump(), R"({"title":"T","content":"body","summary":"sum"})");

    reply("POST", "/articles/crawl", nullptr);
    // Null data from the crawl gives an empty article and no failure, unlike the share link.
    EXPECT_EQ(await(service.crawlUrl(QStringLiteral("https://w.test"))), CrawledArticle::empty());
    EXPECT_EQ(only("/articles/crawl").json().dump(), R"({"url":"https://w.test"})");
}

TEST_F(LibraryRemoteServiceTest, ImportRoutesWordAndPdfAndDecodesTheRestHere)
{
    reply("POST", "/articles/import/pdf", "pdf text");
    reply("POST", "/articles/import/word", "");
    // The extension is compared without regard to case, so "Report.PDF" goes to the PDF import.
    EXPECT_EQ(await(service.importFile(QStringLiteral("Report.PDF"), QByteArray("%PDF"))), QStringLiteral("pdf text"));
    const StubRequest pdf = only("/articles/import/pdf");
    ASSERT_EQ(pdf.parts.size(), 1u);
    EXPECT_EQ(pdf.parts.front().name, "file");
    // The upload keeps the file name as the caller wrote it, capitals included.
    EXPECT_EQ(pdf.parts.front().fileName, "Report.PDF");
    EXPECT_EQ(pdf.parts.front().content, "%PDF");
    // The Word import was stubbed with an empty text, which counts as a failed conversion and not
    // as an empty document.
    EXPECT_EQ(outcomeOf(service.importFile(QStringLiteral("a.DocX"), QByteArray("PK"))),
        QStringLiteral("Exception: 文档解析失败，请检查文件是否有效"));

    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    // The bytes are read as UTF-8 first. In "a.markdown" the byte e9 is followed by a space, which
    // is not valid UTF-8, so each byte is taken as one Latin-1 character and e9 becomes é. An
    // empty file gives empty text without an error, and a name without extension is read as text.
    const std::vector<Case> cases = {
        { "Notes.MD", QStringLiteral("# 笔记\nnaïve").toUtf8(), QStringLiteral("# 笔记\nnaïve") },
        { "a.markdown", QByteArray("caf\xe9 cr\xe8me"), QStringLiteral("café crème") },
        { "plain.txt", QByteArray(), QString() },
        { "noext", QByteArray("ok"), QStringLiteral("ok") },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(await(service.importFile(QString::fromUtf8(c.name), c.bytes)), c.text) << c.name;
    }
    EXPECT_EQ(stub.requests().size(), 2u); // the two uploads only
}

TEST_F(LibraryRemoteServiceTest, UploadsAttachmentsOneAfterAnother)
{
    std::atomic<int> inFlight { 0 };
    // The highest number of uploads in progress at once; it would reach 2 if a second one started
    // before the first was answered.
    std::atomic<int> most { 0 };
    std::atomic<int> served { 0 };
    stub.on("POST", "/api/articles/5/attachments", [&](const StubRequest& request) {
        most = std::max(most.load(), ++inFlight);
        // Numbers the uploads from 1, so the first file gets id 101 and the third takes the branch
        // with 103.9.
        const int n = ++served;
        Json data = Json { { "id", 100 + n } };
        if (request.parts.front().fileName == "b.txt") {
            data = Json { { "name", "b.txt" } };
        }
        if (request.parts.front().fileName == "bad.txt") {
            // This way out needs its own decrement, or the failed upload would go on counting as
            // in progress.
            --inFlight;
            return StubResponse::json(Json { { "code", 500 }, { "message", "磁盘已满" } });
        }
        --inFlight;
        // The third id is sent as 103.9 and expected as 103, so a fraction is cut off and not
        // rounded up.
        return StubResponse::json(libraryEnvelope(n == 3 ? Json { { "id", 103.9 } } : data));
    });
    const auto ids = await(service.uploadAttachments(
        5, { { "a.png", QByteArray("A") }, { "b.txt", QByteArray("B") }, { "c.pdf", QByteArray("C") } }));
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[0], 101);
    // A reply without an id leaves an empty place instead of shortening the list, so ids stay in
    // step with the files.
    EXPECT_EQ(ids[1], std::nullopt);
    EXPECT_EQ(ids[2], 103);
    EXPECT_EQ(most.load(), 1);
    const auto sent = stub.requestsTo("/api/articles/5/attachments");
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].parts.front().fileName, "a.png");
    EXPECT_EQ(sent[1].parts.front().content, "B");
    EXPECT_EQ(sent[2].parts.front().fileName, "c.pdf");

    // A failure ends the upload: the files after it are not sent.
    EXPECT_EQ(
        outcomeOf(service.uploadAttachments(5, { { "bad.txt", QByteArray("x") }, { "later.txt", QByteArray("y") } })),
        QStringLiteral("UnknownFailure: 磁盘已满"));
    // Three uploads from the first call plus bad.txt; later.txt would have made it five.
    EXPECT_EQ(stub.requestsTo("/api/articles/5/attachments").size(), 4u);
}

TEST_F(LibraryRemoteServiceTest, DownloadsRawBytesWithoutAnEnvelope)
{
    // The length is given explicitly because the fifth byte is zero and would otherwise end the
    // string after four.
    stub.on("GET", "/api/articles/5/attachments/7/download",
        [](const StubRequest&) { return StubResponse::text(std::string("\x89PNG\0\1", 6), "image/png"); });
    // Looks like a failure envelope and is even typed as JSON, yet it is the file's content and
    // must come back unchanged.
    stub.on("GET", "/api/articles/5/attachments/8/download",
        [](const StubRequest&) { return StubResponse::text(R"({"code":500})", "application/json"); });
    stub.on("GET", "/api/articles/5/attachments/9/download",
        [](const StubRequest&) { return StubResponse::text("", "image/png"); });
    EXPECT_EQ(await(service.downloadAttachment(5, 7)), QByteArray("\x89PNG\0\1", 6));
    EXPECT_EQ(await(service.downloadAttachment(5, 8)), QByteArray(R"({"code":500})"));
    // An empty body is a valid empty file and not an error.
    EXPECT_TRUE(await(service.downloadAttachment(5, 9)).isEmpty());
}

TEST_F(LibraryRemoteServiceTest, RefusesIdsThatWouldLeaveTheirPathSegment)
{
    // The target of the first id below: resolved as a path, /library/x/../../folders/3 ends at
    // /folders/3. With an answer registered, such a delete would report "ok" and the test would
    // notice.
    stub.onJson("DELETE", "/api/folders/3", libraryEnvelope(nullptr));
    // Dots would be resolved away, "?" and "#" would start a query or a fragment, and an empty id
    // would address /library/ itself.
    for (const char* id : { "x/../../folders/3", "..", ".", "a?b", "a#b", "" }) {
        EXPECT_EQ(outcomeOf(service.deleteDoc(QString::fromUtf8(id))), QStringLiteral("资源编号无效，请求未发送"))
            << id;
        EXPECT_EQ(outcomeOf(service.getDoc(QString::fromUtf8(id))), QStringLiteral("资源编号无效，请求未发送")) << id;
        EXPECT_EQ(outcomeOf(service.updateDoc(QString::fromUtf8(id), QString(), QString())),
            QStringLiteral("资源编号无效，请求未发送"))
            << id;
    }
    // The check comes before sending, so not even a harmless read for these ids reaches the stub.
    EXPECT_TRUE(stub.requests().empty());
}

} // namespace
