// The study service client against a loopback stub: every operation's request and reading, the
// envelope check, list replies, the file and address rules and the long time limit.
#include "study/study_fixture.h"
#include "support/utf8.h"

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// Drives the study client against a local stub server and checks both directions: the request that
// was sent, and how the reply is read. A reply is first unwrapped from its code and data envelope,
// then read into a value. A bad envelope gives this one fixed message, while data of the wrong
// shape gives a FormatError. Input that breaks a file, address or path rule is refused before a
// request goes out, which the tests prove by counting the stub's requests. Replies must be
// registered before the call that needs them.
const QString kServiceFailed = s("服务请求失败，请检查网络或稍后重试");

using StudyRemoteTest = StudyTest;

TEST_F(StudyRemoteTest, EnvelopeAcceptsOnlyCode200)
{
    EXPECT_EQ(StudyRemote::unwrap(Json { { "code", 200 }, { "data", { { "a", 1 } } } }), (Json { { "a", 1 } }));
    // The code may also be the text "200", and an envelope without data is still a success that
    // reads as null.
    EXPECT_TRUE(StudyRemote::unwrap(Json { { "code", "200" } }).is_null());
    // The float 200.0 is refused although it equals 200 as a number. A bare "200" is refused too,
    // because the reply itself must be an object with a code.
    for (const Json& bad : { Json { { "code", 500 }, { "message", "boom" } }, Json { { "code", "400" }, { "data", 1 } },
             Json { { "code", 200.0 } }, Json { { "data", 1 } }, Json::array({ 1 }), Json("200"), Json() }) {
        try {
            StudyRemote::unwrap(Json(bad));
            ADD_FAILURE() << bad.dump();
        } catch (const StateError& error) {
            // The service's own text, such as "boom", must not reach the learner; the fixed
            // message replaces it.
            EXPECT_EQ(error.message(), kServiceFailed) << bad.dump();
        }
    }
    // Through the client: a failed envelope is the same state error, whatever the service says.
    stub.onJson("GET", "/api/tasks/3", Json { { "code", 403 }, { "message", "无权限" } });
    EXPECT_EQ(failureOf(remote->pollTask(3)), kServiceFailed);
}

TEST_F(StudyRemoteTest, ListsUnderEachKey)
{
    // Two objects mixed with a number and a string: entries that are not objects are dropped
    // without failing the list, so four entries count as two.
    const Json items = Json::array({ { { "bookId", "a" } }, 7, "x", { { "bookId", "b" } } });
    struct Case {
        const char* name;
        Json data;
        size_t count;
    };
    // In the "first list wins" case "content" holds text and is passed over, "records" is the
    // first key with an array and gives its one entry, and the two entries under "list" are not
    // added.
    const Case cases[] = {
        { "plain list", items, 2 },
        { "content", { { "content", items } }, 2 },
        { "records", { { "records", items } }, 2 },
        { "list", { { "list", items } }, 2 },
        { "first list wins",
            { { "content", "none" }, { "records", Json::array({ { { "bookId", "r" } } }) }, { "list", items } }, 1 },
        { "no list", { { "total", 3 } }, 0 },
        { "text", "books", 0 },
        { "null", Json(), 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StudyRemote::asList(c.data).size(), c.count);
    }
    stub.onJson("GET", "/api/vocabulary/official/books", studyOk({ { "records", items } }));
    const auto books = await(remote->listOfficialBooks());
    ASSERT_EQ(books.size(), 2u);
    EXPECT_EQ(books[1].bookId, s("b"));
}

TEST_F(StudyRemoteTest, QuizAndWrongQuestionRequests)
{
    stub.onJson(
        "GET", "/api/wrong-questions", studyOk({ { "content", { { { "wrongId", 1 } }, { { "wrongId", 2 } } } } }));
    stub.onJson("GET", "/api/wrong-questions/4/retry", studyOk({ { "wrongId", 4 }, { "stem", "S" } }));
    stub.onJson("POST", "/api/questions/8/answer", studyOk({ { "questionId", 8 }, { "correct", true } }));
    stub.onJson("GET", "/api/articles/55/questions", studyOk(Json::array({ { { "id", 1 } }, { { "id", 2 } } })));
    stub.onJson("POST", "/api/articles/55/questions/generate", studyOk({ { "taskId", 31 } }));
    stub.onJson("GET", "/api/tasks/31", studyOk({ { "status", "RUNNING" } }));
    stub.onJson("GET", "/api/tasks/32", studyOk(Json::object()));

    EXPECT_EQ(await(remote->listWrongQuestions()).size(), 2u);
    // The caller passes no paging, so the client itself asks for the first page of 50.
    EXPECT_EQ(stub.requestsTo("/api/wrong-questions").front().target, "/api/wrong-questions?page=0&size=50");
    EXPECT_EQ(await(remote->retryWrong(4)).stem, s("S"));
    EXPECT_TRUE(await(remote->answerQuestion(8, 2, 55)).correct);
    EXPECT_TRUE(await(remote->answerQuestion(8, 1)).correct);
    const auto answers = stub.requestsTo("/api/questions/8/answer");
    EXPECT_EQ(answers[0].json(), (Json { { "answerIndex", 2 }, { "articleId", 55 } }));
    // Without an article id the key is left out of the body; it is not sent as null.
    EXPECT_EQ(answers[1].json(), (Json { { "answerIndex", 1 } }));
    EXPECT_EQ(await(remote->latestQuestions(55)).size(), 2u);
    EXPECT_EQ(await(remote->generateQuestions(55, 5)), 31);
    EXPECT_EQ(await(remote->generateQuestions(55, 10, QStringList { s("DETAIL"), s("MAIN_IDEA") })), 31);
    const auto generated = stub.requestsTo("/api/articles/55/questions/generate");
    EXPECT_EQ(generated[0].json(), (Json { { "count", 5 } }));
    EXPECT_EQ(generated[1].json(), (Json { { "count", 10 }, { "types", { "DETAIL", "MAIN_IDEA" } } }));
    EXPECT_EQ(await(remote->pollTask(31)), s("RUNNING"));
    // The reply for task 32 is an empty object: a missing status reads as QUEUED, while a status
    // of the wrong type fails, as task 33 shows below.
    EXPECT_EQ(await(remote->pollTask(32)), s("QUEUED"));

    // Data of the wrong shape fails the call.
    stub.onJson("GET", "/api/wrong-questions/5/retry", studyOk(Json::array()));
    EXPECT_THROW(await(remote->retryWrong(5)), FormatError);
    stub.onJson("POST", "/api/articles/56/questions/generate", studyOk({ { "taskId", "31" } }));
    // The envelope code may be text, but a task id may not: "31" is refused where 31 is accepted.
    EXPECT_THROW(await(remote->generateQuestions(56, 5)), FormatError);
    stub.onJson("GET", "/api/tasks/33", studyOk({ { "status", 3 } }));
    EXPECT_THROW(await(remote->pollTask(33)), FormatError);
}

TEST_F(StudyRemoteTest, AnalysisRequests)
{
    // The id comes as 55.0 and must still be read as the whole number 55.
    stub.onJson("POST", "/api/articles/import/text", studyOk({ { "id", 55.0 } }));
    stub.onJson("POST", "/api/v1/mobile/articles/55/analyze", studyOk({ { "taskId", 9 } }));
    stub.onJson("GET", "/api/tasks/9", studyOk({ { "status", "COMPLETED" }, { "progress", 100 } }));
    stub.onJson("GET", "/api/articles/55/annotations", studyOk({ { "words", Json::array() } }));
    stub.onJson("POST", "/api/study/articles/55/reading", studyOk());

    EXPECT_EQ(await(remote->uploadChapter(s("第 1 章"), s("Text"))), 55);
    EXPECT_EQ(stub.requestsTo("/api/articles/import/text").front().json(),
        (Json { { "title", "第 1 章" }, { "content", "Text" } }));
    EXPECT_EQ(await(remote->start(55)), 9);
    EXPECT_EQ(await(remote->task(9)), (Json { { "status", "COMPLETED" }, { "progress", 100 } }));
    EXPECT_EQ(await(remote->result(55, 4)), (Json { { "words", Json::array() } }));
    EXPECT_EQ(stub.requestsTo("/api/articles/55/annotations").front().target, "/api/articles/55/annotations?level=4");
    await(remote->recordReading(55, 120));
    // The client fills in the two fields the caller did not give: the rate as an explicit null and
    // finished as false.
    EXPECT_EQ(stub.requestsTo("/api/study/articles/55/reading").front().json(),
        (Json { { "durationSeconds", 120 }, { "correctRate", nullptr }, { "finished", false } }));

    stub.onJson("POST", "/api/study/articles/56/reading", Json { { "code", 500 } });
    // The call yields no value, but it must still check the envelope, or a reading the service
    // refused would look recorded.
    EXPECT_EQ(failureOf(remote->recordReading(56, 1)), kServiceFailed);
    stub.onJson("POST", "/api/v1/mobile/articles/57/analyze", studyOk(Json::object()));
    EXPECT_THROW(await(remote->start(57)), FormatError);
}

TEST_F(StudyRemoteTest, OfficialBookIdsAreOneEncodedPathSegment)
{
    // The stub matches on the decoded path, so the routes here contain a real space. The encoded
    // form can be seen only in each request's target, compared below.
    stub.onJson("GET", "/api/vocabulary/official/books/cet 4/units", studyOk(Json::array({ { { "unitId", 7 } } })));
    stub.onJson("GET", "/api/vocabulary/official/books/cet 4/words",
        studyOk({ { "list", { { { "relId", 1 }, { "unitId", 7 }, { "word", "apple" } } } } }));
    stub.onJson("POST", "/api/vocabulary/official/books/cet 4/import-units", studyOk({ { "importedCount", 12 } }));
    stub.onJson("POST", "/api/vocabulary/official/books/cet 4/import-all", studyOk(Json::object()));

    EXPECT_EQ(await(remote->listOfficialUnits(s("cet 4"))).front().unitId, 7);
    EXPECT_EQ(await(remote->listOfficialWords(s("cet 4"), 7)).front().word, s("apple"));
    EXPECT_EQ(await(remote->importOfficialUnits(s("cet 4"), { 7, 8 })), 12);
    EXPECT_EQ(stub.requestsTo("/api/vocabulary/official/books/cet 4/import-units").front().json(),
        (Json { { "unitIds", { 7, 8 } } }));
    // The reply has no importedCount, which reads as 0 and is not an error.
    EXPECT_EQ(await(remote->importOfficialBook(s("cet 4"))), 0);
    EXPECT_TRUE(stub.requestsTo("/api/vocabulary/official/books/cet 4/import-all").front().body.empty());
    const std::vector<std::string> targets { "/api/vocabulary/official/books/cet%204/units",
        "/api/vocabulary/official/books/cet%204/words?page=0&size=100&unitId=7",
        "/api/vocabulary/official/books/cet%204/import-units", "/api/vocabulary/official/books/cet%204/import-all" };
    // The sizes must match before the loop indexes both lists. The targets stand in the order of
    // the four calls above.
    ASSERT_EQ(stub.requests().size(), targets.size());
    for (size_t i = 0; i < targets.size(); ++i) {
        EXPECT_EQ(stub.requests()[i].target, targets[i]);
    }

    // An id that would leave its segment (or names nothing) is refused before any request is built.
    for (const char* id : { "cet4/core", "../member", "a?b", "a#b", ".", "" }) {
        // A slash would add a path segment, a question mark or hash would end the path early, and
        // dot segments can be resolved away. With "../member" the request could land on another
        // resource.
        SCOPED_TRACE(id);
        const QString bookId = s(id);
        EXPECT_THROW(await(remote->listOfficialUnits(bookId)), ArgumentError);
        EXPECT_THROW(await(remote->listOfficialWords(bookId, 7)), ArgumentError);
        EXPECT_THROW(await(remote->importOfficialUnits(bookId, { 7 })), ArgumentError);
        EXPECT_THROW(await(remote->importOfficialBook(bookId)), ArgumentError);
    }
    // Still the four requests from before the loop: 24 refused calls sent nothing.
    EXPECT_EQ(stub.requests().size(), targets.size());

    // A word without its relation id fails the whole list.
    stub.onJson("GET", "/api/vocabulary/official/books/b/words",
        studyOk(Json::array({ { { "unitId", 7 }, { "word", "x" } } })));
    // The other fields are present, so only the missing relId can cause the failure; the entry is
    // not skipped.
    EXPECT_THROW(await(remote->listOfficialWords(s("b"), 7)), FormatError);
}

TEST_F(StudyRemoteTest, LongRunningEndpointsEncodeTheirPathParameters)
{
    // The value is encoded as one segment: slash, space and question mark become %2F, %20 and %3F,
    // while the template's own slashes stay.
    EXPECT_EQ(MobileApi::expandPath(s("/articles/{id}/annotations"), { { s("id"), s("a/b c?") } }),
        s("/articles/a%2Fb%20c%3F/annotations"));
    // One parameter fills each place where its name occurs, not just the first.
    EXPECT_EQ(MobileApi::expandPath(s("/x/{id}/{id}"), { { s("id"), s("7") } }), s("/x/7/7"));
    try {
        // The parameter given is `id` but the template asks for `taskId`, so a misspelt name fails
        // loudly and no literal brace is sent.
        MobileApi::expandPath(s("/tasks/{taskId}"), { { s("id"), s("7") } });
        ADD_FAILURE() << "a placeholder was left";
    } catch (const ArgumentError& error) {
        EXPECT_EQ(error.message(), s("Missing path parameter"));
    }
    MobileApi api(client(), data.clock);
    // The stub sees the decoded path; the target shows what was sent.
    stub.onJson("GET", "/api/articles/a/b/annotations", studyOk(Json::object()));
    const HttpResponse response = await(api.annotations({ { s("id"), s("a/b") } }, Json { { "level", 2 } }));
    EXPECT_EQ(response.data, studyOk(Json::object()));
    EXPECT_EQ(stub.requests().back().target, "/api/articles/a%2Fb/annotations?level=2");
    EXPECT_EQ(failureOf(api.task({})), s("Missing path parameter"));
    // The one request is the annotations call; the task call failed while its path was being
    // built.
    EXPECT_EQ(stub.requests().size(), 1u);
}

// Fetches a page and records how it ended.
QCoro::Task<> fetchPage(std::shared_ptr<StudyRemote> remote, std::shared_ptr<std::optional<HttpErrorKind>> outcome)
{
    // Both pointers are taken by value, so the coroutine's own frame keeps the client and the
    // result alive while it is suspended. `unknown` marks a fetch that ended without an exception,
    // which lets the test tell it apart from a timeout.
    try {
        co_await remote->url(QStringLiteral("https://example.com/a"));
        *outcome = HttpErrorKind::unknown;
    } catch (const HttpException& error) {
        *outcome = error.kind();
    }
}

TEST_F(StudyRemoteTest, LongRunningEndpointsGiveUpAfter180SecondsOnTheClock)
{
    stub.stall("POST", "/api/articles/crawl");
    auto outcome = std::make_shared<std::optional<HttpErrorKind>>();
    // The coroutine runs up to its first suspension without being awaited. Awaiting it here would
    // block, since the stub holds back the reply and the clock moves only further down.
    QCoro::Task<> pending = fetchPage(remote, outcome);
    // The clock may move only after the request has arrived, so that the time limit is already
    // being measured.
    ASSERT_TRUE(waitUntil([&] { return stub.requestsTo("/api/articles/crawl").size() == 1; }));
    // One millisecond short of the limit: 180 s is 180,000 ms.
    data.clock->advance(std::chrono::milliseconds(179'999));
    // Gives a timeout that fired too early the chance to be delivered; without this the next check
    // could pass merely because no event had run.
    QCoreApplication::processEvents();
    EXPECT_FALSE(outcome->has_value());
    data.clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitUntil([&] { return outcome->has_value(); }));
    EXPECT_EQ(**outcome, HttpErrorKind::receiveTimeout);
    stub.stop();
}

TEST_F(StudyRemoteTest, FilesUpToTheSizeCap)
{
    // The cap itself is allowed; one byte more is refused below. The upper-case extension also
    // shows that case does not matter.
    const QByteArray atCap(int(StudyRemote::kMaxFileBytes), 'a');
    const ImportedText text = await(remote->file(s("notes.TXT"), atCap));
    // The content counts UTF-16 units and the file counts bytes. They agree here because each "a"
    // is one of both.
    EXPECT_EQ(text.content.size(), atCap.size());
    EXPECT_EQ(text.title, s("notes.TXT"));
    EXPECT_EQ(text.source, s("notes.TXT"));
    EXPECT_EQ(text.fileName, s("notes.TXT"));
    EXPECT_EQ(text.bytes, atCap);

    const QString refused = s("请选择 20 MB 以内的非空文件");
    EXPECT_EQ(failureOf(remote->file(s("big.pdf"), QByteArray(int(StudyRemote::kMaxFileBytes) + 1, 'a'))), refused);
    EXPECT_EQ(failureOf(remote->file(s("empty.md"), QByteArray())), refused);
    EXPECT_EQ(failureOf(remote->file(s("old.doc"), QByteArray("x"))), s("支持 PDF、DOCX、TXT、MD"));
    EXPECT_EQ(failureOf(remote->file(s("doc"), QByteArray("x"))), s("支持 PDF、DOCX、TXT、MD"));
    // Covers the accepted file as well: a text file is read locally, so none of these calls
    // reaches the service.
    EXPECT_TRUE(stub.requests().empty());
}

TEST_F(StudyRemoteTest, TextFilesAreReadHereOthersByTheService)
{
    // A name without a dot is its own extension; text is kept as it is, not trimmed.
    EXPECT_EQ(await(remote->file(s("md"), QByteArray("  # Title\n"))).content, s("  # Title\n"));
    // 0xC3 opens a two-byte UTF-8 sequence but 0x28 cannot continue it. The file is refused and
    // not read with replacement characters.
    EXPECT_THROW(await(remote->file(s("bad.txt"), QByteArray("\xC3\x28"))), FormatError);
    // Bytes are present, so the empty-file rule does not apply; the decoded text is blank, which
    // is a different refusal.
    EXPECT_EQ(failureOf(remote->file(s("blank.txt"), QByteArray(" \n\t"))), s("未识别到正文，扫描件请等待 OCR 功能"));

    stub.onJson("POST", "/api/articles/import/pdf", studyOk("Parsed text"));
    stub.onJson("POST", "/api/articles/import/word", studyOk("Word text"));
    // The extension picks the endpoint, pdf or word, while the name is uploaded with its case
    // unchanged.
    const ImportedText pdf = await(remote->file(s("Report.PDF"), QByteArray("%PDF-1.4")));
    EXPECT_EQ(pdf.content, s("Parsed text"));
    const auto upload = stub.requestsTo("/api/articles/import/pdf").front();
    ASSERT_EQ(upload.parts.size(), 1u);
    EXPECT_EQ(upload.parts[0].name, "file");
    EXPECT_EQ(upload.parts[0].fileName, "Report.PDF");
    EXPECT_EQ(upload.parts[0].content, "%PDF-1.4");
    EXPECT_EQ(await(remote->file(s("a.docx"), QByteArray("PK"))).content, s("Word text"));

    stub.onJson("POST", "/api/articles/import/pdf", studyOk("   "));
    // Blank text from the service is refused with the same message as a blank local file.
    EXPECT_EQ(failureOf(remote->file(s("scan.pdf"), QByteArray("x"))), s("未识别到正文，扫描件请等待 OCR 功能"));
    stub.onJson("POST", "/api/articles/import/pdf", studyOk({ { "text", "x" } }));
    // The parsed text must be a plain string; an object holding a text field is not searched.
    EXPECT_THROW(await(remote->file(s("odd.pdf"), QByteArray("x"))), FormatError);
}

TEST_F(StudyRemoteTest, ImportTitlesAreCutWithoutSplittingAPair)
{
    const QString longName = QString(199, QLatin1Char('n')) + QString::fromUtf8("😀") + s(".txt");
    // Titles are limited to 200 UTF-16 units. The emoji takes units 200 and 201, so a cut at 200
    // would keep half of it; the title stops at 199 instead.
    EXPECT_EQ(await(remote->file(longName, QByteArray("text"))).title, QString(199, QLatin1Char('n')));
    const QString plain = QString(250, QLatin1Char('p')) + s(".md");
    // With no pair at the limit, the title keeps the full 200 of its 250 letters.
    EXPECT_EQ(await(remote->file(plain, QByteArray("text"))).title, QString(200, QLatin1Char('p')));
}

TEST_F(StudyRemoteTest, WebAddresses)
{
    const QString refused = s("请输入完整的 HTTP 或 HTTPS 地址");
    for (const char* address :
        { "example.com/page", "ftp://example.com/a", "https://", "http:///path", "mailto:a@b.c", "" }) {
        EXPECT_EQ(failureOf(remote->url(s(address))), refused) << address;
    }
    EXPECT_TRUE(stub.requests().empty());

    stub.onJson("POST", "/api/articles/crawl", studyOk({ { "content", "Body text" } }));
    const ImportedText page = await(remote->url(s("HTTPS://example.com/a?b=1")));
    // The reply has no title, so a fixed one is used. The source keeps the address as typed,
    // upper-case scheme included, and a page has no file name or bytes.
    EXPECT_EQ(page,
        (ImportedText { s("网页资料"), s("Body text"), s("HTTPS://example.com/a?b=1"), std::nullopt, std::nullopt }));
    EXPECT_EQ(stub.requestsTo("/api/articles/crawl").front().json(), (Json { { "url", "HTTPS://example.com/a?b=1" } }));

    stub.onJson("POST", "/api/articles/crawl", studyOk({ { "content", "Body" }, { "title", std::string(300, 't') } }));
    // A title from the service is cut to the same 200 units as a file name: 300 letters become
    // 200.
    EXPECT_EQ(await(remote->url(s("http://example.com"))).title, QString(200, QLatin1Char('t')));
    stub.onJson("POST", "/api/articles/crawl", studyOk({ { "content", " \n " }, { "title", "T" } }));
    EXPECT_EQ(failureOf(remote->url(s("http://example.com"))), s("网页未返回正文，请改用文件或文本导入"));
    stub.onJson("POST", "/api/articles/crawl", studyOk({ { "title", "T" } }));
    // Missing content and blank content end in the same message, whereas a title or data of the
    // wrong type is a FormatError.
    EXPECT_EQ(failureOf(remote->url(s("http://example.com"))), s("网页未返回正文，请改用文件或文本导入"));
    stub.onJson("POST", "/api/articles/crawl", studyOk({ { "content", "Body" }, { "title", 5 } }));
    EXPECT_THROW(await(remote->url(s("http://example.com"))), FormatError);
    stub.onJson("POST", "/api/articles/crawl", studyOk("Body"));
    EXPECT_THROW(await(remote->url(s("http://example.com"))), FormatError);
}

} // namespace
} // namespace kestrine::test
