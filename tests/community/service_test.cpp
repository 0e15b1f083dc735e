// The community service against a loopback stub of the service: paths, queries, bodies and replies.
#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "core/network/http_client.h"
#include "core/network/network_providers.h"
#include "features/community/data/community_service.h"

#include "support/failure_text.h"
#include "support/service_stub.h"
#include "support/test_environment.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

using namespace kestrine;
using namespace kestrine::test;

namespace {

// Builds the success envelope that the stubbed replies share. A null `Json()` still yields a
// "data" key holding null, which the delete, report, pay and copy replies rely on.
Json ok(Json data)
{
    return Json { { "code", 200 }, { "message", "ok" }, { "data", std::move(data) } };
}

// Runs the task to its end and returns the text of whatever it threw; a result is discarded.
// Success gives an empty string, so comparing with an expected text also fails when nothing was
// thrown.
template <class T> QString failureText(QCoro::Task<T>&& task)
{
    try {
        await(std::move(task));
        return {};
    } catch (...) {
        return errorText(std::current_exception());
    }
}

// Member order matters: the client is built from the stub's origin and the service from the
// client, so the stub must come first and is destroyed last. GoogleTest makes a new fixture for
// each test, so no recorded request carries over.
struct CommunityServiceTest : ::testing::Test {
    ServiceStub stub;
    std::shared_ptr<HttpClient> client
        = createPlainHttpClient(stub.origin() + QStringLiteral("/api"), TransferLimits(), kMaxServiceAnswerBytes);
    DiscussRemoteService service { client };

    // Counts requests by path without regard to method, so a GET and a POST to one path add up.
    // The size check does not stop the test, hence the empty request returned when there is none:
    // `front()` on an empty list would be undefined.
    StubRequest only(const std::string& path)
    {
        const auto requests = stub.requestsTo(path);
        EXPECT_EQ(requests.size(), 1u) << path;
        return requests.empty() ? StubRequest() : requests.front();
    }
};

TEST_F(CommunityServiceTest, FeedQueryKeepsItsOrderAndLeavesOutWhatIsNotGiven)
{
    stub.onJson("GET", "/api/discuss/notes/list", ok({ { "content", Json::array() } }));
    // The first two rows expect the same query because an empty keyword or topic is left out just
    // like an absent one. The third fixes the place of each optional key and the encoding of a
    // space as %20.
    const struct {
        std::optional<QString> keyword;
        std::optional<QString> priceType;
        std::optional<QString> topic;
        std::string query;
    } cases[] = {
        { s(""), std::nullopt, s(""), "timeRange=all&sort=new&page=0&size=12" },
        { std::nullopt, std::nullopt, std::nullopt, "timeRange=all&sort=new&page=0&size=12" },
        { s("cat dog"), s("pay"), s("tech"),
            "keyword=cat%20dog&timeRange=all&priceType=pay&sort=new&topic=tech&page=0&size=12" },
    };
    // The argument order differs from the query order: page 0 comes second, and sort "new"
    // precedes time range "all". Swapping two strings here would still compile.
    for (const auto& c : cases) {
        await(service.listNotes(c.keyword, 0, c.priceType, 12, s("new"), s("all"), c.topic));
    }
    const auto requests = stub.requestsTo("/api/discuss/notes/list");
    // Must be an ASSERT, since the loop below indexes three requests. Each call is awaited before
    // the next, so request i belongs to case i.
    ASSERT_EQ(requests.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].target, "/api/discuss/notes/list?" + cases[i].query);
    }
}

TEST_F(CommunityServiceTest, FeedPageRule)
{
    // The bare 3 is not an object and is dropped, leaving three items of four. With no totals
    // given, the element count falls back to the kept items, 3 rather than 4, and the page count
    // to 1.
    const NotePage<DiscussNote> counted = DiscussRemoteService::parseNotePage(
        Json { { "content", Json::array({ Json { { "id", 1 } }, Json { { "id", 2 } }, 3, Json { { "id", 4 } } }) } });
    EXPECT_EQ(counted.items.size(), 3u);
    EXPECT_EQ(counted.totalElements, 3);
    EXPECT_EQ(counted.totalPages, 1);
    // Totals that are given win over the item count, even with an empty list, and a fractional
    // 41.7 is cut to 41.
    const NotePage<DiscussNote> given = DiscussRemoteService::parseNotePage(
        Json { { "content", Json::array() }, { "totalElements", 41.7 }, { "totalPages", 4 } });
    EXPECT_EQ(given.totalElements, 41);
    EXPECT_EQ(given.totalPages, 4);

    // Two texts tell the levels apart: data that is not an object fails as bad data, while an
    // object whose "content" is missing or not an array fails as a bad list.
    const struct {
        Json data;
        QString failure;
    } failures[] = {
        { Json { { "content", Json::object() } }, s("UnknownFailure: 服务端返回的列表格式不正确") },
        { Json { { "items", Json::array() } }, s("UnknownFailure: 服务端返回的列表格式不正确") },
        { Json::array(), s("UnknownFailure: 服务端返回的数据格式不正确") },
        { Json(), s("UnknownFailure: 服务端返回的数据格式不正确") },
    };
    for (const auto& c : failures) {
        try {
            DiscussRemoteService::parseNotePage(c.data);
            // Reached only if parsing did not throw; without it such a case would pass unnoticed.
            ADD_FAILURE() << c.data.dump();
        } catch (...) {
            EXPECT_EQ(errorText(std::current_exception()), c.failure);
        }
    }
}

TEST_F(CommunityServiceTest, CommentPagesAreReadFromTheInnerPageOrTheData)
{
    // Here "content" is itself a page, so items and totals come from the inner object: the total
    // is 9 although one item is present.
    const NotePage<DiscussPost> inner = DiscussRemoteService::parsePostPage(Json { { "content",
        Json { { "content", Json::array({ Json { { "id", 5 } } }) }, { "totalElements", 9 }, { "totalPages", 2 } } } });
    ASSERT_EQ(inner.items.size(), 1u);
    EXPECT_EQ(inner.items[0].id, 5);
    EXPECT_EQ(inner.totalElements, 9);
    const NotePage<DiscussPost> flat
        = DiscussRemoteService::parsePostPage(Json { { "content", Json::array({ Json { { "id", 6 } }, "x" }) } });
    ASSERT_EQ(flat.items.size(), 1u);
    EXPECT_EQ(flat.totalElements, 1);
    EXPECT_EQ(flat.totalPages, 1);
}

TEST_F(CommunityServiceTest, NotesCommentsAndTheirActions)
{
    stub.onJson("GET", "/api/discuss/notes/7", ok({ { "id", 7 }, { "title", "T" } }));
    stub.onJson("GET", "/api/discuss/notes/7/posts", ok({ { "content", Json::array() } }));
    stub.onJson("POST", "/api/discuss/notes/7/posts", ok({ { "id", 70 } }));
    stub.onJson("POST", "/api/discuss/posts/70/like", ok(true));
    stub.onJson("POST", "/api/discuss/posts/71/like", ok(Json::object()));
    stub.onJson("DELETE", "/api/discuss/posts/70", ok(Json()));
    stub.onJson("POST", "/api/discuss/posts/70/report", ok(Json()));

    EXPECT_EQ(await(service.noteDetail(7)).title, s("T"));
    await(service.getPosts(7, s("hot")));
    // Has to run before the comments are created below, because those POSTs go to the same path
    // and would break the count of one. Page 0 and size 20 were not passed, so they are the
    // defaults.
    EXPECT_EQ(only("/api/discuss/notes/7/posts").target, "/api/discuss/notes/7/posts?sort=hot&page=0&size=20");

    EXPECT_EQ(await(service.createPost(s("hi"), 7, std::nullopt, std::nullopt, std::nullopt)).id, 70);
    await(service.createPost(s("re"), 7, 3, s("quoted"), s("ann")));
    const auto posts = stub.requestsTo("/api/discuss/notes/7/posts");
    // One GET plus two POSTs, so the created comments sit at indexes 1 and 2.
    ASSERT_EQ(posts.size(), 3u);
    // Bodies are compared as text, which pins the key order and shows that absent options are left
    // out rather than sent as null.
    EXPECT_EQ(posts[1].body, R"({"content":"hi"})");
    EXPECT_EQ(posts[2].body, R"({"parentId":3,"content":"re","quoteContent":"quoted","quoteUserName":"ann"})");

    EXPECT_TRUE(await(service.likePost(70)));
    // The reply for 71 has code 200 but an object as data; that reads as false and does not throw.
    EXPECT_FALSE(await(service.likePost(71)));
    EXPECT_TRUE(only("/api/discuss/posts/70/like").body.empty());

    await(service.deletePost(70));
    await(service.reportPost(70, s("广告")));
    // Compared as parsed JSON, so the way the Chinese text is escaped does not matter.
    EXPECT_EQ(only("/api/discuss/posts/70/report").json(), (Json { { "reason", "广告" } }));
}

TEST_F(CommunityServiceTest, PurchasePayAndLibraryDocuments)
{
    stub.onJson("POST", "/api/discuss/notes/8/purchase", ok(Json::object()));
    stub.onJson("POST", "/api/discuss/notes/9/purchase", ok({ { "id", 31.0 } }));
    stub.onJson("POST", "/api/discuss/notes/8/pay", ok(Json()));
    stub.onJson("GET", "/api/library/doc-1/public", ok({ { "content", "# Doc" } }));
    stub.onJson("POST", "/api/library/doc-1/copy", ok(Json()));

    // A reply without an id gives 0 instead of a failure, and 31.0 is accepted as the whole number
    // 31.
    EXPECT_EQ(await(service.purchase(8)), 0);
    EXPECT_EQ(await(service.purchase(9)), 31);
    await(service.pay(8));
    EXPECT_EQ(only("/api/discuss/notes/8/pay").target, "/api/discuss/notes/8/pay?channel=WECHAT");
    EXPECT_TRUE(only("/api/discuss/notes/8/pay").body.empty());
    EXPECT_EQ(await(service.getPublicDoc(s("doc-1"))), (Json { { "content", "# Doc" } }));
    EXPECT_TRUE(await(service.copyToLibrary(s("doc-1"))));
}

TEST_F(CommunityServiceTest, IdsFromOutsideStayOneSegment)
{
    // The stub sees paths decoded; the raw target shows what went out.
    stub.onJson("POST", "/api/library/a/../b?x/copy", ok(Json()));
    EXPECT_TRUE(await(service.copyToLibrary(s("a/../b?x"))));
    const auto requests = stub.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Each "/" becomes %2F and "?" becomes %3F, so the id can neither add a segment nor start a
    // query. The dots stay, harmless between encoded slashes.
    EXPECT_EQ(requests[0].target, "/api/library/a%2F..%2Fb%3Fx/copy");
    // Dots alone would climb out of "/library/" once the address is parsed: never sent.
    EXPECT_FALSE(await(service.copyToLibrary(s(".."))));
    EXPECT_FALSE(await(service.copyToLibrary(QString())));
    EXPECT_EQ(failureText(service.getPublicDoc(s("."))), s("资料编号无效"));
    // Still the one request from above, which proves that none of the three refused ids reached
    // the stub.
    EXPECT_EQ(stub.requests().size(), 1u);
}

// Delete, report, pay and copy count as done only when the service says "200".
TEST_F(CommunityServiceTest, ActionsSucceedOnlyOnCode200)
{
    stub.onJson("DELETE", "/api/discuss/posts/1", Json { { "code", 403 }, { "message", "无权删除" } });
    stub.onJson("POST", "/api/discuss/posts/1/report", Json { { "code", 400 }, { "message", "重复举报" } });
    stub.onJson("POST", "/api/discuss/notes/1/pay", Json { { "code", 500 } });
    stub.onJson("POST", "/api/discuss/notes/2/pay", Json { { "paid", true } });
    stub.onJson("POST", "/api/library/refused/copy", Json { { "code", 403 }, { "message", "请先购买" } });
    stub.onJson("POST", "/api/library/broken/copy", Json { { "message", "?" } }, 500);
    stub.onJson("POST", "/api/library/bare/copy", Json::object());

    // The code picks the failure type: 400 gives a ValidationFailure, 403 an UnknownFailure, both
    // with the service's message. Without a message, or without a code at all, the general text is
    // used.
    EXPECT_EQ(failureText(service.deletePost(1)), s("UnknownFailure: 无权删除"));
    EXPECT_EQ(failureText(service.reportPost(1, s("其他"))), s("ValidationFailure: 重复举报"));
    EXPECT_EQ(failureText(service.pay(1)), s("UnknownFailure: 请求失败"));
    EXPECT_EQ(failureText(service.pay(2)), s("UnknownFailure: 请求失败"));
    // Copying reports every one of these failures as false instead of throwing. No reply is
    // registered for "missing".
    for (const char* id : { "refused", "broken", "bare", "missing" }) {
        EXPECT_FALSE(await(service.copyToLibrary(s(id)))) << id;
    }
}

TEST_F(CommunityServiceTest, EnvelopeFailuresReachTheCaller)
{
    stub.onJson("GET", "/api/discuss/notes/3", Json { { "code", 402 } });
    stub.onJson("GET", "/api/discuss/notes/4", Json { { "code", 400 }, { "message", "bad" } });
    // A code sent as a string must still count as a failure, not be passed over as unreadable.
    stub.onJson("POST", "/api/discuss/posts/5/like", Json { { "code", "500" } });
    stub.onJson("GET", "/api/discuss/notes/6", ok(Json { { "id", "6" } }));
    EXPECT_EQ(failureText(service.noteDetail(3)), s("QuotaFailure: AI 额度不足，请升级会员"));
    EXPECT_EQ(failureText(service.noteDetail(4)), s("ValidationFailure: bad"));
    EXPECT_EQ(failureText(service.likePost(5)), s("UnknownFailure: 请求失败"));
    // The id arrives as the string "6", which fails in the reading of the note, after the envelope
    // was accepted. Only the kind of text is checked, not its wording.
    EXPECT_TRUE(isPlainFailureText(failureText(service.noteDetail(6))));
}

TEST_F(CommunityServiceTest, CreateNoteBodyAndCoverUpload)
{
    stub.onJson("POST", "/api/discuss/notes", ok({ { "id", 40 } }));
    stub.onJson("POST", "/api/files/upload", ok({ { "url", "/uploads/covers/c.png" } }));

    EXPECT_EQ(await(service.createNote(s("T"), s("C"), std::nullopt, s("D"), 0, s("B1"), s("SINGLE"))).id, 40);
    // An empty tag string is sent as it is, unlike the empty keyword of the feed, and the whole
    // price 12 goes out as 12.0.
    await(service.createNote(s("T"), s("C"), s("https://x/c.png"), s("D"), 12, s(""), s("PACKAGE"),
        { NotePackageItem { s("L1"), s("One"), 0 } }));
    const auto created = stub.requestsTo("/api/discuss/notes");
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[0].body,
        R"({"title":"T","content":"C","description":"D","price":0.0,"tags":"B1","noteType":"SINGLE","hasAttachment":false,"packageItems":[]})");
    EXPECT_EQ(created[1].body,
        R"({"title":"T","content":"C","coverImage":"https://x/c.png","description":"D","price":12.0,"tags":"","noteType":"PACKAGE","hasAttachment":false,"packageItems":[{"libraryDocId":"L1","docName":"One","sortOrder":0}]})");

    // The relative address is joined to the origin alone, without the "/api" of the client's base.
    EXPECT_EQ(
        await(service.uploadCoverImage(s("c.png"), QByteArray("PNGDATA"))), stub.origin() + s("/uploads/covers/c.png"));
    const StubRequest upload = only("/api/files/upload");
    EXPECT_EQ(upload.target, "/api/files/upload?subdir=covers");
    ASSERT_EQ(upload.parts.size(), 1u);
    EXPECT_EQ(upload.parts[0].name, "file");
    EXPECT_EQ(upload.parts[0].fileName, "c.png");
    EXPECT_EQ(upload.parts[0].content, "PNGDATA");
}

TEST_F(CommunityServiceTest, CoverAddressRule)
{
    // The base carries user info, a port and a path to show what survives: scheme, host and port
    // are kept, while "user:pw" and "/api" are dropped.
    const QString base = s("https://user:pw@api.example.com:8443/api");
    EXPECT_EQ(DiscussRemoteService::parseCoverAddress(ok({ { "url", "/u/c.png" } }), base),
        s("https://api.example.com:8443/u/c.png"));
    EXPECT_EQ(
        DiscussRemoteService::parseCoverAddress(ok({ { "url", "http://cdn/c.png" } }), base), s("http://cdn/c.png"));
    // An address given directly as data is returned unchanged, even when it starts with a slash;
    // only the "url" form is joined to the origin.
    EXPECT_EQ(DiscussRemoteService::parseCoverAddress(ok("/plain/c.png"), base), s("/plain/c.png"));
    // A null "url" counts as missing and ends in the general upload failure, as do empty text and
    // a number as data.
    for (const Json& body : { ok(Json::object()), ok(Json()), ok(""), ok({ { "url", nullptr } }), ok(3) }) {
        try {
            DiscussRemoteService::parseCoverAddress(body, base);
            ADD_FAILURE() << body.dump();
        } catch (...) {
            EXPECT_EQ(errorText(std::current_exception()), s("Exception: 封面上传失败")) << body.dump();
        }
    }
    // A "url" that is present but of the wrong type is a different error from a missing one, so it
    // stays out of the loop above.
    EXPECT_THROW(DiscussRemoteService::parseCoverAddress(ok({ { "url", 5 } }), base), FormatError);
}

} // namespace
