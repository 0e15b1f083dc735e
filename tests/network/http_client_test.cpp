/*
 * Drives the app's HTTP client against stub servers and checks what goes over the wire, what the
 * session store holds afterwards and which failure the caller sees. A test first scripts the
 * stub's answers, then calls makeContainer with the stub's origin, seeds the store and sends
 * through client(), or through member() for account 5. Afterwards it reads the stub's recorded
 * requests, the store and the counts of expiries and login prompts. Tests of the plain client
 * build it with createPlainHttpClient and need no stored session. Coroutines run to their end
 * inside await or expectHttpError, except where a test moves the fake clock while a request is
 * pending.
 */
#include "network_fixture.h"

#include "core/errors/error_text.h"
#include "core/network/http_client.h"
#include "core/session/account_guard.h"
#include "support/gzip.h"

#include <QSettings>

namespace kestrine::test {
namespace {

// Wraps a payload in the service's envelope. The envelope's `code` stands apart from the HTTP
// status, so a test can have the two disagree, as with status 200 and code 401.
Json ok(const Json& data = Json::object())
{
    return Json { { "code", 200 }, { "message", "ok" }, { "data", data } };
}

// Replaces the stored session while a request is under way, as a sign-in does.
class SignInMeanwhile final : public HttpInterceptor {
public:
    explicit SignInMeanwhile(std::shared_ptr<SessionStore> store)
        : _store(std::move(store))
    {
    }
    // The save is awaited, so the store already holds the session of user 7 before the request
    // goes on to the server.
    QCoro::Task<> onRequest(HttpRequest&) override { co_await _store->save(QStringLiteral("newer-token"), 7); }

private:
    // Shared ownership keeps the store alive for as long as the interceptor may still run.
    std::shared_ptr<SessionStore> _store;
};

// The session held by the account `id` (none: nobody signed in), as the session controller would
// publish it.
ProviderOverride signedInAs(std::optional<qint64> id)
{
    // An empty id becomes the local learner, not an account; the cases with nobody signed in rest
    // on this.
    return SessionLearnerInTests::override(id ? Learner::ofAccount(*id) : Learner::local());
}

// A test that sends through member() also passes signedInAs(5) to makeContainer and stores a token
// for user 5. If either is missing, the request is refused before it leaves, as the table of
// AMembersTokenGoesOnlyOnThatMembersRequests shows.
class HttpClientTest : public NetworkTest {
protected:
    // The shared client's view for the account 5, the one these tests sign in.
    std::shared_ptr<HttpClient> member() { return HttpClientInTests::forAccount(*client(), 5); }
};

// With an empty store, the first get causes two requests: a POST for an anonymous token, then the
// GET that carries it. The token is stored under user id -1, which marks it as the device's and
// not a member's.
TEST_F(HttpClientTest, FreshInstallFetchesAnAnonymousTokenFirst)
{
    ServiceStub stub;
    stub.onJson("POST", "/api/auth/anonymous-token", ok({ { "token", "anon-token" } }));
    stub.onJson("GET", "/api/notes", ok(Json::array()));
    makeContainer(stub.origin() + "/api");

    const HttpResponse response = await(client()->get("/notes", { { "page", 1 } }));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.data["code"], 200);

    const auto requests = stub.requests();
    // An assertion that stops the test, since the lines below index both entries.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/api/auth/anonymous-token");
    // Compares the whole body, so a further field sent along with the id would fail here too.
    EXPECT_EQ(requests[0].json(), Json({ { "anonymousId", "device-anon-1" } }));
    EXPECT_EQ(requests[0].header("satoken"), std::nullopt);
    // `target` includes the query string while `path` does not; the number 1 from the Json
    // parameters arrives as `page=1`.
    EXPECT_EQ(requests[1].target, "/api/notes?page=1");
    EXPECT_EQ(requests[1].header("satoken"), "anon-token");
    EXPECT_EQ(requests[1].header("accept"), "application/json");
    EXPECT_EQ(requests[1].header("cookie"), std::nullopt);

    EXPECT_EQ(await(store()->readToken()), QStringLiteral("anon-token"));
    EXPECT_EQ(await(store()->readUserId()), -1);

    // The stored token is used from now on, without another anonymous token.
    await(client()->get("/notes"));
    // Still one after two gets: the second took its token from the store.
    EXPECT_EQ(stub.requestsTo("/api/auth/anonymous-token").size(), 1u);
    EXPECT_EQ(stub.requestsTo("/api/notes").back().header("satoken"), "anon-token");
}

// A failed token fetch does not fail the request that caused it. The ping goes out without the
// header, and the failed answer leaves nothing in the store.
TEST_F(HttpClientTest, RequestsGoOutWithoutTokenWhenNoneCanBeFetched)
{
    ServiceStub stub;
    stub.onJson("POST", "/api/auth/anonymous-token", Json { { "code", 500 }, { "message", "down" } }, 500);
    stub.onJson("GET", "/api/ping", ok());
    makeContainer(stub.origin() + "/api");

    await(client()->get("/ping"));
    EXPECT_EQ(stub.requestsTo("/api/ping").at(0).header("satoken"), std::nullopt);
    EXPECT_EQ(await(store()->readToken()), std::nullopt);
}

// Two stubs give two origins. The base URL names the first, so a request to the second must carry
// no token although one is stored.
TEST_F(HttpClientTest, TokenStaysWithTheServiceOrigin)
{
    ServiceStub service;
    ServiceStub elsewhere;
    service.onJson("POST", "/api/auth/anonymous-token", ok({ { "token", "anon-token" } }));
    elsewhere.onJson("GET", "/avatar.png", ok());
    makeContainer(service.origin() + "/api");
    await(store()->save(QStringLiteral("user-token"), 5));

    // A full URL is used as it stands and is not appended to the base URL.
    await(client()->get(elsewhere.origin() + "/avatar.png"));
    EXPECT_EQ(elsewhere.requests().at(0).header("satoken"), std::nullopt);
    // The service hears nothing at all, not even a request for an anonymous token.
    EXPECT_TRUE(service.requests().empty());
}

// A rejection comes in three shapes: status 200 with the code as text, status 200 with the code as
// a number, and status 401. Each must empty the store, report one expiry and show one prompt.
TEST_F(HttpClientTest, RejectedStoredTokenExpiresTheSession)
{
    struct Case {
        int status;
        // Json rather than int, so that one table can hold both "401" and 401.
        Json code;
    };
    const std::vector<Case> cases = { { 200, "401" }, { 200, 401 }, { 401, 401 } };
    for (const Case& c : cases) {
        ServiceStub stub;
        stub.onJson("GET", "/api/auth/me", Json { { "code", c.code }, { "message", "expired" } }, c.status);
        makeContainer(stub.origin() + "/api", { signedInAs(5) });
        // Set back for each case, so that the single prompt expected below belongs to this case
        // alone.
        prompts = 0;
        await(store()->save(QStringLiteral("stored-token"), 5));

        const HttpException error = expectHttpError(member()->get("/auth/me"));
        EXPECT_EQ(error.kind(), HttpErrorKind::badResponse);
        ASSERT_TRUE(error.response().has_value());
        // The failure keeps the real HTTP status: for the first two cases it is 200, although the
        // kind is badResponse.
        EXPECT_EQ(error.response()->statusCode, c.status);
        EXPECT_EQ(await(store()->readToken()), std::nullopt);
        EXPECT_EQ(await(store()->readUserId()), std::nullopt);
        EXPECT_EQ(expiredCount(), 1) << c.status;
        EXPECT_EQ(prompts, 1);
    }
}

// The request leaves with older-token, the interceptor then stores newer-token for user 7, and the
// rejection arrives last. It concerns a token the store no longer holds, so clearing the store at
// that point would sign out the new user.
TEST_F(HttpClientTest, RejectedOlderTokenLeavesTheNewSessionAlone)
{
    ServiceStub stub;
    stub.onJson("GET", "/api/auth/me", Json { { "code", "401" } });
    makeContainer(stub.origin() + "/api", { signedInAs(5) });
    await(store()->save(QStringLiteral("older-token"), 5));
    // Added after makeContainer, because the interceptor needs the store that the client under
    // test uses.
    client()->addInterceptor(std::make_shared<SignInMeanwhile>(store()));

    const HttpException error = expectHttpError(member()->get("/auth/me"));
    EXPECT_EQ(error.kind(), HttpErrorKind::badResponse);
    // Shows that the token was picked before the interceptor's save; otherwise the rejection would
    // concern the newer one.
    EXPECT_EQ(stub.requests().at(0).header("satoken"), "older-token");
    EXPECT_EQ(await(store()->readToken()), QStringLiteral("newer-token"));
    EXPECT_EQ(await(store()->readUserId()), 7);
    EXPECT_EQ(expiredCount(), 0);
    // The prompt still appears although the session did not expire: the two are counted apart.
    EXPECT_EQ(prompts, 1);
}

// A member's token goes out only on a request for that member, while the member holds the session
// and the store holds the member's token; otherwise the request fails unsent and asks for no
// anonymous token. The device's own requests (the local learner's, -1) and requests that name no
// account carry at most the device's anonymous token, fetched when nothing is stored: work that
// forgets its account is answered as nobody's, never with a member's token.
TEST_F(HttpClientTest, AMembersTokenGoesOnlyOnThatMembersRequests)
{
    struct Stored {
        const char* token;
        // None: a token stored without a user id (as an earlier version's, which kept it in the
        // preferences, `inPreferences`, whence it moves to the secure store); it may be a member's.
        std::optional<qint64> userId;
        // Looked at only when `userId` is empty, since the seeding below tests the user id first.
        bool inPreferences = false;
    };
    // A typed empty value that serves as the missing user id, the missing session and, in the last
    // row, the missing account.
    const std::optional<qint64> nobody;
    struct Case {
        const char* name;
        std::optional<Stored> stored;
        // Who is signed in, which may differ from both the stored token's user and the account the
        // request states.
        std::optional<qint64> session;
        // The account the request states; none: it states none.
        std::optional<qint64> account;
        // The token it carries; refused when it is not sent.
        std::optional<std::string> sent;
        // When true, `sent` is not read; the test expects the failure instead.
        bool refused = false;
    };
    // Two rows worth comparing both state account -1 with token-5 stored. With nobody signed in,
    // the request goes out bare; with member 5 holding the session, it is refused. An empty `sent`
    // without `refused` thus means sent without a token, not unsent.
    const std::vector<Case> cases = {
        { "its own token", Stored { "token-5", 5 }, 5, 5, "token-5" },
        { "another account's token", Stored { "token-6", 6 }, 6, 5, std::nullopt, true },
        { "its token, while another holds the session", Stored { "token-5", 5 }, 6, 5, std::nullopt, true },
        { "its token, while nobody is signed in", Stored { "token-5", 5 }, nobody, 5, std::nullopt, true },
        { "the device's anonymous token", Stored { "stored-anon", -1 }, 5, 5, std::nullopt, true },
        { "nothing stored", std::nullopt, 5, 5, std::nullopt, true },
        { "the device's own, nothing stored", std::nullopt, nobody, -1, "anon-token" },
        { "the device's own, its token stored", Stored { "stored-anon", -1 }, nobody, -1, "stored-anon" },
        { "the device's own, a member's token stored", Stored { "token-5", 5 }, nobody, -1, std::nullopt },
        { "the device's own, while a member holds the session", Stored { "token-5", 5 }, 5, -1, std::nullopt, true },
        { "no account, a member signed in", Stored { "token-5", 5 }, 5, std::nullopt, std::nullopt },
        { "no account, the device's token stored", Stored { "stored-anon", -1 }, 5, std::nullopt, "stored-anon" },
        { "no account, nothing stored", std::nullopt, 5, std::nullopt, "anon-token" },
        { "the device's own, a token stored without a user", Stored { "old-token", nobody }, nobody, -1, "anon-token" },
        { "the device's own, an earlier version's token", Stored { "old-token", nobody, true }, nobody, -1,
            "anon-token" },
        { "no account, a token stored without a user", Stored { "old-token", nobody }, 5, nobody, "anon-token" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new stub for each case, so the request counts below start from zero.
        ServiceStub stub;
        stub.onJson("POST", "/api/auth/anonymous-token", ok({ { "token", "anon-token" } }));
        stub.onJson("GET", "/api/notes", ok(Json::array()));
        makeContainer(stub.origin() + "/api", { signedInAs(c.session) });
        // Whatever an earlier case left is removed, so that "nothing stored" holds when the case
        // begins.
        await(store()->clear());
        // save() takes a user id along with the token, so a token without one has to be written
        // past the store, directly under its key.
        if (c.stored && c.stored->userId) {
            await(store()->save(QString::fromUtf8(c.stored->token), *c.stored->userId));
        } else if (c.stored && c.stored->inPreferences) {
            // The temporary QSettings writes its change to the file when it is destroyed at the
            // end of this statement, before the request is sent.
            QSettings(preferences->filePath(), QSettings::IniFormat)
                .setValue(PreferenceKey(Stores::legacySessionToken).text(), QString::fromUtf8(c.stored->token));
        } else if (c.stored) {
            await(secure->write(SecureKey(Stores::sessionToken).text(), QString::fromUtf8(c.stored->token)));
        }

        // Tests whether an account is stated, not its value: -1 is a stated account and gets a
        // view of its own.
        const std::shared_ptr<HttpClient> sender
            = c.account ? HttpClientInTests::forAccount(*client(), *c.account) : client();
        if (!c.refused) {
            await(sender->get("/notes"));
            // Must stop the test on failure, as front() on an empty list is undefined.
            ASSERT_EQ(stub.requestsTo("/api/notes").size(), 1u);
            EXPECT_EQ(stub.requestsTo("/api/notes").front().header("satoken"), c.sent);
            // A member's session stays as it was; the device's is stored when it was fetched.
            EXPECT_EQ(await(store()->readUserId()), c.stored && c.stored->userId ? c.stored->userId : -1);
            continue;
        }
        const HttpException error = expectHttpError(sender->get("/notes"));
        EXPECT_TRUE(error.isAccountChanged());
        EXPECT_EQ(error.toString(), QStringLiteral("登录的账号已切换，请求未发送"));
        // No request of either kind reached the stub, so the refusal came before an anonymous
        // token was asked for.
        EXPECT_TRUE(stub.requests().empty());
        // The view leaves the client itself as it was.
        await(client()->get("/notes"));
        // The one request is the client's own from the line above; the refused one was not sent
        // later either.
        EXPECT_EQ(stub.requestsTo("/api/notes").size(), 1u);
    }
}

// Muting silences the prompt alone. The same rejection that prompts once elsewhere gives zero
// prompts here and still one expiry.
TEST_F(HttpClientTest, MutedPromptIsNotShownButTheSessionStillExpires)
{
    ServiceStub stub;
    stub.onJson("GET", "/api/auth/me", Json { { "code", 401 } });
    makeContainer(stub.origin() + "/api", { signedInAs(5) });
    await(store()->save(QStringLiteral("stored-token"), 5));
    loginPrompt()->setMuted(true);

    expectHttpError(member()->get("/auth/me"));
    EXPECT_EQ(prompts, 0);
    EXPECT_EQ(expiredCount(), 1);
}

// A learner reads one Chinese sentence per kind of failure, whatever the transport said; the
// transport's own words stay in the failure's message (and so in the request log).
TEST_F(HttpClientTest, ReportsFailuresWithTheirKindsInTheLearnersWords)
{
    ServiceStub stub;
    stub.onJson("GET", "/api/broken", Json { { "code", 500 }, { "message", "boom" } }, 500);
    // Declared as JSON but not parseable, which must fail rather than hand the text on as data.
    stub.on(
        "GET", "/api/garbled", [](const StubRequest&) { return StubResponse::text("{not json", "application/json"); });
    // Each answer points back to the same path, so the request can end only through the client's
    // limit on redirects.
    stub.on("GET", "/api/loop", [](const StubRequest&) {
        StubResponse answer = StubResponse::text("", "text/plain", 302);
        answer.headers.push_back({ "Location", "/api/loop" });
        return answer;
    });
    // The head says how long the body is; the connection closes midway. (A body in chunks cut so
    // Qt 6.4 takes as whole at times, depending on which it sees first, the close or the end of
    // the data: nothing then tells it apart.)
    stub.stream("GET", "/api/cut", 1000, 4096)->endOnceSent();
    // The whole body arrives, and it is not the whole of its compressed stream.
    const QByteArray packedJson = packed(QByteArray(R"({"data":")") + QByteArray(8192, 'a') + R"("})", Packing::gzip);
    stub.on("GET", "/api/cut-gzip", [packedJson](const StubRequest&) {
        // Of a type the stub never compresses itself.
        StubResponse answer
            = StubResponse::text(packedJson.left(packedJson.size() / 2).toStdString(), "application/octet-stream");
        answer.headers.push_back({ "Content-Encoding", "gzip" });
        return answer;
    });
    makeContainer(stub.origin() + "/api");
    // With a member's token stored, a request that names no account goes out bare and fetches no
    // anonymous token, for which this stub has no answer.
    await(store()->save(QStringLiteral("stored-token"), 5));
    ServiceStub gone;
    // The origin is read while the stub still listens; stopping it afterwards leaves an address
    // where a connection is refused.
    const QString closedPort = gone.origin();
    gone.stop();

    const struct {
        const char* name;
        QString target;
        HttpErrorKind kind;
        QString text;
    } cases[] = {
        { "a service error with its status", QStringLiteral("/broken"), HttpErrorKind::badResponse,
            QStringLiteral("服务请求失败（状态码 500），请稍后重试") },
        { "an answer that is not the JSON it claims", QStringLiteral("/garbled"), HttpErrorKind::unknown,
            QStringLiteral("服务器返回的数据格式不正确") },
        { "a refused loopback connection", closedPort + QStringLiteral("/x"), HttpErrorKind::connectionError,
            QStringLiteral("无法连接服务器，请检查网络后重试") },
        { "a redirect that leads back to itself", QStringLiteral("/loop"), HttpErrorKind::badResponse,
            QStringLiteral("网址重定向次数过多，无法打开") },
        { "a body of stated length cut midway", QStringLiteral("/cut"), HttpErrorKind::connectionError,
            QStringLiteral("下载中断，内容不完整，请重试") },
        { "a compressed body that stops inside its stream", QStringLiteral("/cut-gzip"), HttpErrorKind::connectionError,
            QStringLiteral("下载中断，内容不完整，请重试") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpException error = expectHttpError(client()->get(c.target));
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(errorText(std::make_exception_ptr(error)), c.text);
        EXPECT_FALSE(error.message().isEmpty());
        // The transport's words and the learner's sentence must differ, or the log would lose the
        // technical cause.
        EXPECT_NE(error.message(), c.text);
    }
    // Asked again outside the table to show that a failure also carries the parsed body of the
    // answer.
    const HttpException broken = expectHttpError(client()->get("/broken"));
    ASSERT_TRUE(broken.response().has_value());
    EXPECT_EQ(broken.response()->data["message"], "boom");
    // None of these failures may be taken for a rejected session.
    EXPECT_EQ(expiredCount(), 0);
}

// The limits run on the fake clock; each differs, so the timer that is waiting tells the phase.
TEST_F(HttpClientTest, TimeLimitsFailWithTheirKinds)
{
    // Set before makeContainer, so that the client is built with them.
    limits.connect = std::chrono::milliseconds(1000);
    limits.send = std::chrono::milliseconds(2000);
    limits.receive = std::chrono::milliseconds(3000);
    ServiceStub stub;
    stub.stall("GET", "/api/slow");
    stub.stall("POST", "/api/upload");
    SilentServer silent;
    makeContainer(stub.origin() + "/api");
    await(store()->save(QStringLiteral("stored-token"), 5));

    // Not awaited yet: the request has to be pending while the clock is moved by hand.
    auto receiving = client()->get("/slow");
    ASSERT_TRUE(waitForTimer(*clock, limits.receive));
    // Of the 3000 ms, 2999 pass and a timer with 1 ms left must still be waiting; the last step of
    // 1 ms makes it fire. This pins the limit exactly, not merely that some timeout occurs.
    clock->advance(limits.receive - std::chrono::milliseconds(1));
    ASSERT_TRUE(waitForTimer(*clock, std::chrono::milliseconds(1))); // still waiting one moment short
    clock->advance(std::chrono::milliseconds(1));
    const HttpException receive = expectHttpError(std::move(receiving));
    EXPECT_EQ(receive.kind(), HttpErrorKind::receiveTimeout) << receive.toString().toStdString();
    EXPECT_EQ(receive.toString(), QStringLiteral("等待服务器响应超时，请稍后重试"));

    HttpRequest upload;
    upload.method = "POST";
    upload.path = "/upload";
    // 64 MiB is more than the socket buffers take in at once, so the stalled server keeps the
    // request in its sending phase. A small body would be gone immediately, and the waiting timer
    // would be the one for receiving.
    upload.body = RawBody { QByteArray(64 * 1024 * 1024, 'x'), "application/octet-stream" };
    auto sending = client()->send(upload);
    ASSERT_TRUE(waitForTimer(*clock, limits.send));
    clock->advance(limits.send);
    const HttpException send = expectHttpError(std::move(sending));
    EXPECT_EQ(send.kind(), HttpErrorKind::sendTimeout) << send.toString().toStdString();
    EXPECT_EQ(send.toString(), QStringLiteral("发送数据超时，请检查网络后重试"));

    // Over https, connecting lasts until the TLS handshake is done, so a server that never answers
    // it holds the request in this phase.
    auto connecting = client()->get(QStringLiteral("https://127.0.0.1:%1/x").arg(silent.port()));
    ASSERT_TRUE(waitForTimer(*clock, limits.connect));
    clock->advance(limits.connect);
    const HttpException connect = expectHttpError(std::move(connecting));
    EXPECT_EQ(connect.kind(), HttpErrorKind::connectionTimeout) << connect.toString().toStdString();
    EXPECT_EQ(connect.toString(), QStringLiteral("连接服务器超时，请检查网络后重试"));
}

// A POST without a body still states its length: a server that waits for a body would otherwise
// hold the request until its read times out.
TEST_F(HttpClientTest, BodylessPostsSayTheirLengthIsZero)
{
    ServiceStub stub;
    stub.onJson("POST", "/api/discuss/notes/1/purchase", ok());
    stub.onJson("GET", "/api/ping", ok());
    // Built without a container. The exact count of two below also shows that this client fetches
    // no anonymous token.
    auto plain = createPlainHttpClient(stub.origin() + "/api", {}, kMaxServiceAnswerBytes);
    await(plain->post("/discuss/notes/1/purchase"));
    await(plain->get("/ping"));
    const auto requests = stub.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].header("content-length"), "0");
    // A GET without a body leaves the header out altogether instead of stating zero.
    EXPECT_EQ(requests[1].header("content-length"), std::nullopt);
}

// Sends one part of each source in a single form: a text field, bytes in memory and a file on
// disk. The stub's parsed parts must match them in order.
TEST_F(HttpClientTest, SendsMultipartForms)
{
    ServiceStub stub;
    stub.onJson("POST", "/api/user/avatar", ok({ { "avatarUrl", "/uploads/a.png" } }));
    makeContainer(stub.origin() + "/api", { signedInAs(5) });
    await(store()->save(QStringLiteral("stored-token"), 5));
    QFile attachment(dir.filePath("note.md"));
    ASSERT_TRUE(attachment.open(QIODevice::WriteOnly));
    attachment.write("# 标题\n");
    // Closing flushes the content to disk, where the client reads it by name.
    attachment.close();

    const HttpResponse response = await(member()->postMultipart("/user/avatar",
        { MultipartPart::field("title", QStringLiteral("笔记")),
            MultipartPart::bytes("file", QByteArray("\x89PNG", 4), QStringLiteral("头像.png"), "image/png"),
            MultipartPart::file("doc", attachment.fileName(), QStringLiteral("note.md"), "text/markdown") }));
    EXPECT_EQ(response.data["data"]["avatarUrl"], "/uploads/a.png");

    const StubRequest request = stub.requests().at(0);
    EXPECT_EQ(request.header("satoken"), "stored-token");
    ASSERT_EQ(request.parts.size(), 3u);
    EXPECT_EQ(request.parts[0].name, "title");
    EXPECT_EQ(request.parts[0].content, "笔记");
    EXPECT_EQ(request.parts[1].fileName, "头像.png");
    EXPECT_EQ(request.parts[1].contentType, "image/png");
    // The byte 0x89 cannot begin a character in UTF-8, so the comparison would fail if the content
    // were converted to text on its way.
    EXPECT_EQ(request.parts[1].content, std::string("\x89PNG", 4));
    EXPECT_EQ(request.parts[2].content, "# 标题\n");

    // A file that cannot be read surfaces as an HttpException of kind unknown, so callers need no
    // second way of handling errors.
    MultipartPart missing = MultipartPart::file("doc", dir.filePath("absent.md"), "absent.md");
    EXPECT_EQ(expectHttpError(client()->postMultipart("/user/avatar", { missing })).kind(), HttpErrorKind::unknown);
}

// Downloads twice to the same target. The first run must write the whole payload; the second ends
// in a 404 and must leave that file untouched.
TEST_F(HttpClientTest, DownloadsReplaceTheFileOnlyWhenComplete)
{
    ServiceStub stub;
    const std::string payload(300000, 'k');
    stub.on("GET", "/files/setup.zip",
        [payload](const StubRequest&) { return StubResponse::text(payload, "application/zip"); });
    stub.onJson("GET", "/files/missing.zip", Json { { "message", "gone" } }, 404);
    makeContainer(stub.origin() + "/api");
    // The base here is the bare origin without `/api`, since the files lie outside it.
    auto plain = createPlainHttpClient(stub.origin(), {}, kMaxServiceAnswerBytes);

    const QString target = dir.filePath("setup.zip");
    qint64 lastReceived = 0;
    await(plain->download(
        "/files/setup.zip", target, [&lastReceived](qint64 received, qint64) { lastReceived = received; }));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().size(), qint64(payload.size()));
    // Closed so that the same QFile can be opened again after the failed download; open() fails on
    // a file that is already open.
    file.close();
    // The last progress call reports the full 300000 bytes, so a progress display reaches its end.
    EXPECT_EQ(lastReceived, qint64(payload.size()));

    const HttpException error = expectHttpError(plain->download("/files/missing.zip", target));
    EXPECT_EQ(error.kind(), HttpErrorKind::badResponse);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Still 300000 bytes: neither an emptied file nor the JSON of the 404 took its place.
    EXPECT_EQ(file.readAll().size(), qint64(payload.size()));
    EXPECT_EQ(stub.requestsTo("/files/setup.zip").at(0).header("satoken"), std::nullopt);
}

TEST_F(HttpClientTest, PlainDownloadsFollowARedirectToAnotherHost)
{
    ServiceStub stub;
    ServiceStub mirror;
    const std::string payload(1000, 'm');
    mirror.on("GET", "/mirror/setup.zip",
        [payload](const StubRequest&) { return StubResponse::text(payload, "application/zip"); });
    // The mirror is addressed under the name localhost, the other host of this test.
    const std::string location = (mirror.origin(QStringLiteral("localhost")) + "/mirror/setup.zip").toStdString();
    stub.on("GET", "/files/setup.zip", [location](const StubRequest&) {
        StubResponse response = StubResponse::text("moved", "text/plain", 302);
        response.headers.emplace_back("Location", location);
        return response;
    });
    auto plain = createPlainHttpClient(stub.origin(), {}, kMaxServiceAnswerBytes);

    const QString target = dir.filePath("setup.zip");
    await(plain->download("/files/setup.zip", target));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Compares with the mirror's payload, so saving the redirect's own text "moved" would fail.
    EXPECT_EQ(file.readAll(), QByteArray::fromStdString(payload));
    EXPECT_EQ(mirror.requests().size(), 1u);
}

// The second stub would answer the redirected POST with a usable token. Had the client followed,
// foreign-token would be in the store and on the ping; instead the fetch counts as failed and the
// ping goes out bare.
TEST_F(HttpClientTest, AnonymousTokenFetchIsNotRedirectedElsewhere)
{
    ServiceStub service;
    ServiceStub elsewhere;
    elsewhere.onJson("POST", "/api/auth/anonymous-token", ok({ { "token", "foreign-token" } }));
    const std::string location = (elsewhere.origin() + "/api/auth/anonymous-token").toStdString();
    service.on("POST", "/api/auth/anonymous-token", [location](const StubRequest&) {
        // Status 307 keeps the method and body, so following it would repeat the POST, anonymous
        // id included, at the other origin.
        StubResponse response = StubResponse::text("moved", "text/plain", 307);
        response.headers.emplace_back("Location", location);
        return response;
    });
    service.onJson("GET", "/api/ping", ok());
    makeContainer(service.origin() + "/api");

    await(client()->get("/ping"));
    EXPECT_TRUE(elsewhere.requests().empty());
    EXPECT_EQ(service.requestsTo("/api/ping").at(0).header("satoken"), std::nullopt);
    EXPECT_EQ(await(store()->readToken()), std::nullopt);
}

TEST_F(HttpClientTest, ClosedWithItsContainer)
{
    ServiceStub stub;
    makeContainer(stub.origin() + "/api");
    // This copy keeps the client object alive past its container, as a caller that still holds one
    // would.
    auto shared = client();
    container.reset();
    EXPECT_TRUE(shared->isClosed());
    // A request on the closed client fails as cancelled instead of hanging or reporting a network
    // error.
    const HttpException cancelled = expectHttpError(shared->get("/ping"));
    EXPECT_EQ(cancelled.kind(), HttpErrorKind::cancel);
    EXPECT_EQ(cancelled.toString(), QStringLiteral("请求已取消"));
}

} // namespace
} // namespace kestrine::test
