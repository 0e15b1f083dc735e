#include "network_fixture.h"

#include "core/network/network_providers.h"
#include "core/network/system_proxy.h"

namespace kestrine::test {
namespace {

Json aRecord(const std::string& address)
{
    return Json { { "Status", 0 },
        { "Answer",
            Json::array(
                { Json { { "name", "service.test." }, { "type", 1 }, { "TTL", 60 }, { "data", address } } }) } };
}

const Json kCnameOnly
    = Json { { "Status", 0 }, { "Answer", Json::array({ Json { { "type", 5 }, { "data", "alias.test." } } }) } };

// The service answers as "service.test", a name that only our own resolution knows. The device's
// token is stored up front: the anonymous-token client uses the system resolver alone, which must
// not be asked about names outside the machine.
class HostResolutionTest : public NetworkTest {
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        secure->values.insert("session.token", "stored");
        preferences->setSessionUserId(-1);
    }
    void useResolvers(const ServiceStub& resolvers)
    {
        resolution.doh.resolvers = { QUrl(resolvers.origin() + "/one/resolve"),
            QUrl(resolvers.origin() + "/two/resolve"), QUrl(resolvers.origin() + "/dns-query") };
    }
    void serviceStub(ServiceStub& service)
    {
        service.onJson("GET", "/api/ping", Json { { "code", 200 } });
        service.onJson(
            "POST", "/api/auth/anonymous-token", Json { { "code", 200 }, { "data", { { "token", "anon" } } } });
    }
};

TEST_F(HostResolutionTest, FallsBackToTheResolversAndKeepsTheirAnswerFiveMinutes)
{
    ServiceStub service;
    serviceStub(service);
    ServiceStub resolvers;
    resolvers.onJson("GET", "/one/resolve", kCnameOnly);
    resolvers.onJson("GET", "/two/resolve", aRecord("127.0.0.1"));
    resolvers.onJson("GET", "/dns-query", aRecord("127.0.0.1"));
    useResolvers(resolvers);
    int systemLookups = 0;
    resolution.systemLookup = [&systemLookups](QString, std::chrono::milliseconds) -> QCoro::Task<QList<QHostAddress>> {
        ++systemLookups;
        co_return QList<QHostAddress>();
    };
    makeContainer(QStringLiteral("http://service.test:%1/api").arg(service.port()));

    await(client()->get("/ping"));
    const auto first = resolvers.requests();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].path, "/one/resolve");
    EXPECT_EQ(first[0].param("name"), "service.test");
    EXPECT_EQ(first[0].param("type"), "A");
    EXPECT_EQ(first[1].path, "/two/resolve");
    const StubRequest ping = service.requestsTo("/api/ping").at(0);
    EXPECT_EQ(ping.header("host"), QStringLiteral("service.test:%1").arg(service.port()).toStdString());
    EXPECT_EQ(ping.header("satoken"), "stored");

    // Within five minutes the cached answer serves; the system resolver is still asked first.
    clock->advance(std::chrono::seconds(299));
    await(client()->get("/ping"));
    EXPECT_EQ(resolvers.requests().size(), 2u);
    EXPECT_GE(systemLookups, 2);

    clock->advance(std::chrono::seconds(2));
    await(client()->get("/ping"));
    EXPECT_EQ(resolvers.requests().size(), 4u);
}

TEST_F(HostResolutionTest, AFreshContainerKeepsNoAnswersOfAnother)
{
    ServiceStub service;
    serviceStub(service);
    ServiceStub resolvers;
    resolvers.onJson("GET", "/one/resolve", aRecord("127.0.0.1"));
    useResolvers(resolvers);
    const QString api = QStringLiteral("http://service.test:%1/api").arg(service.port());
    makeContainer(api);
    await(client()->get("/ping"));
    await(client()->get("/ping"));
    EXPECT_EQ(resolvers.requests().size(), 1u);

    // A new run asks the resolvers again, whatever the last one learned.
    makeContainer(api);
    await(client()->get("/ping"));
    EXPECT_EQ(resolvers.requests().size(), 2u);
    EXPECT_EQ(service.requestsTo("/api/ping").size(), 3u);
}

TEST_F(HostResolutionTest, LastResolverIsAskedForJson)
{
    ServiceStub service;
    serviceStub(service);
    ServiceStub resolvers;
    resolvers.onJson("GET", "/one/resolve", Json { { "error", "busy" } }, 503);
    resolvers.on("GET", "/two/resolve", [](const StubRequest&) { return StubResponse::text("<html>", "text/html"); });
    resolvers.onJson("GET", "/dns-query", aRecord("127.0.0.1"));
    useResolvers(resolvers);
    makeContainer(QStringLiteral("http://service.test:%1/api").arg(service.port()));

    await(client()->get("/ping"));
    const auto asked = resolvers.requests();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2].path, "/dns-query");
    EXPECT_EQ(asked[2].header("accept"), "application/dns-json");
    EXPECT_NE(asked[0].header("accept"), "application/dns-json");
    EXPECT_EQ(service.requestsTo("/api/ping").size(), 1u);
}

TEST_F(HostResolutionTest, OversizedResolverAnswersAreRefused)
{
    ServiceStub service;
    serviceStub(service);
    ServiceStub resolvers;
    Json padded = aRecord("127.0.0.1");
    padded["Comment"] = std::string(70 * 1024, 'p');
    resolvers.onJson("GET", "/one/resolve", padded);
    useResolvers(resolvers);
    makeContainer(QStringLiteral("http://service.test:%1/api").arg(service.port()));

    const HttpException error = expectHttpError(client()->get("/ping"));
    EXPECT_EQ(error.kind(), HttpErrorKind::connectionError);
    EXPECT_EQ(resolvers.requests().size(), 3u);
}

TEST_F(HostResolutionTest, BuiltInTableIsTheLastResort)
{
    ServiceStub service;
    serviceStub(service);
    ServiceStub resolvers;
    resolvers.onJson("GET", "/one/resolve", kCnameOnly);
    useResolvers(resolvers);
    resolution.pinnedAddresses.insert("service.test", { "::1", "127.0.0.1" });
    makeContainer(QStringLiteral("http://service.test:%1/api").arg(service.port()));

    await(client()->get("/ping"));
    EXPECT_EQ(resolvers.requests().size(), 3u);
    EXPECT_EQ(service.requestsTo("/api/ping").size(), 1u);
    // Nothing is cached from an empty answer: the resolvers are asked again.
    await(client()->get("/ping"));
    EXPECT_EQ(resolvers.requests().size(), 6u);
}

TEST_F(HostResolutionTest, TotalFailureNamesTheHostAndProxy)
{
    ServiceStub resolvers;
    useResolvers(resolvers); // every resolver answers 404
    makeContainer(QStringLiteral("http://service.test:9/api"));

    HttpException error = expectHttpError(client()->get("/ping"));
    EXPECT_EQ(error.kind(), HttpErrorKind::connectionError);
    EXPECT_EQ(error.message(),
        "Failed host lookup: service.test (system DNS, DoH and pinned IP all failed; proxy detected: none)");

    container->read(systemProxyTextProvider)->setText(QStringLiteral("http://bob:s3cret@proxy.test:3128"));
    error = expectHttpError(client()->get("/ping"));
    EXPECT_EQ(error.message(),
        "Failed host lookup: service.test (system DNS, DoH and pinned IP all failed; proxy detected: "
        "http://proxy.test:3128)");
    EXPECT_EQ(error.toString(), QStringLiteral("无法连接服务器，请检查网络后重试"));
}

TEST_F(HostResolutionTest, SystemAnswerSparesTheResolvers)
{
    ServiceStub service;
    serviceStub(service);
    ServiceStub resolvers;
    useResolvers(resolvers);
    resolution.systemLookup = lookupWithSystemResolver;
    makeContainer(QStringLiteral("http://localhost:%1/api").arg(service.port()));

    await(client()->get("/ping"));
    await(client()->get("/ping")); // answered from the system resolver's cache this time
    EXPECT_TRUE(resolvers.requests().empty());
    EXPECT_EQ(service.requestsTo("/api/ping").size(), 2u);
}

TEST_F(HostResolutionTest, SlowResolutionCountsAgainstTheConnectLimit)
{
    limits.connect = std::chrono::milliseconds(300);
    ServiceStub resolvers;
    resolvers.stall("GET", "/one/resolve");
    useResolvers(resolvers);
    makeContainer(QStringLiteral("http://service.test:9/api"));

    auto pinging = client()->get("/ping");
    ASSERT_TRUE(QTest::qWaitFor([&resolvers]() { return resolvers.requests().size() == 1; }, 5000));
    clock->advance(limits.connect);
    const HttpException error = expectHttpError(std::move(pinging));
    EXPECT_EQ(error.kind(), HttpErrorKind::connectionTimeout) << error.toString().toStdString();
}

TEST_F(HostResolutionTest, ResolverThatStallsItsBodyIsCutOffByTheConnectLimit)
{
    limits.connect = std::chrono::milliseconds(300);
    ServiceStub resolvers;
    resolvers.stallBody("GET", "/one/resolve");
    useResolvers(resolvers);
    // Only the connect limit may end this wait. The body limit is far beyond it; it only shows when
    // the head has arrived.
    resolution.doh.bodyLimit = std::chrono::seconds(10);
    resolution.pinnedAddresses.insert("service.test", { "127.0.0.1" });
    makeContainer(QStringLiteral("http://service.test:9/api"));

    auto pinging = client()->get("/ping");
    ASSERT_TRUE(waitForTimer(*clock, *resolution.doh.bodyLimit));
    clock->advance(limits.connect);
    const HttpException error = expectHttpError(std::move(pinging));
    EXPECT_EQ(error.kind(), HttpErrorKind::connectionTimeout) << error.toString().toStdString();
    EXPECT_EQ(resolvers.requests().size(), 1u);
}

TEST_F(HostResolutionTest, ResolverThatStallsItsBodyGivesWayToTheNext)
{
    ServiceStub service;
    serviceStub(service);
    ServiceStub resolvers;
    resolvers.stallBody("GET", "/one/resolve");
    resolvers.onJson("GET", "/two/resolve", aRecord("127.0.0.1"));
    useResolvers(resolvers);
    resolution.doh.bodyLimit = std::chrono::milliseconds(200);
    makeContainer(QStringLiteral("http://service.test:%1/api").arg(service.port()));

    auto pinging = client()->get("/ping");
    ASSERT_TRUE(waitForTimer(*clock, *resolution.doh.bodyLimit));
    clock->advance(*resolution.doh.bodyLimit);
    const HttpResponse response = await(std::move(pinging));
    EXPECT_EQ(response.statusCode, 200);
    const auto asked = resolvers.requests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].path, "/two/resolve");
}

TEST_F(HostResolutionTest, FailedSystemLookupIsNotRepeatedForEveryRequest)
{
    ServiceStub service;
    serviceStub(service);
    ServiceStub resolvers;
    resolvers.onJson("GET", "/one/resolve", aRecord("127.0.0.1"));
    useResolvers(resolvers);
    QStringList systemLookups;
    resolution.systemLookup
        = [&systemLookups](QString host, std::chrono::milliseconds) -> QCoro::Task<QList<QHostAddress>> {
        systemLookups.append(host);
        co_return QList<QHostAddress>();
    };
    makeContainer(QStringLiteral("http://service.test:%1/api").arg(service.port()));

    await(client()->get("/ping"));
    clock->advance(std::chrono::seconds(14));
    await(client()->get("/ping"));
    EXPECT_EQ(systemLookups, QStringList { "service.test" });

    clock->advance(std::chrono::seconds(1));
    await(client()->get("/ping"));
    EXPECT_EQ(systemLookups, QStringList({ "service.test", "service.test" }));
    EXPECT_EQ(service.requestsTo("/api/ping").size(), 3u);
    EXPECT_EQ(resolvers.requests().size(), 1u); // the resolver's answer is cached meanwhile
}

TEST_F(HostResolutionTest, RedirectsStayWithinTheOriginConnectedTo)
{
    ServiceStub elsewhere;
    elsewhere.onJson("GET", "/landing", Json { { "code", 200 } });
    struct Case {
        const char* name;
        QString host; // the service's host in the base address
        QString location; // "%1" stands for the other stub's port
        bool followed;
    };
    const std::vector<Case> cases = {
        { "to another port", "127.0.0.1", "http://127.0.0.1:%1/landing", false },
        { "to another host name", "127.0.0.1", "http://localhost:%1/landing", false },
        { "within the origin", "127.0.0.1", "/api/ping", true },
        { "pinned, to another port", "service.test", "http://127.0.0.1:%1/landing", false },
        { "pinned, to the pinned name elsewhere", "service.test", "http://service.test:%1/landing", false },
        { "pinned, within the origin", "service.test", "/api/ping", true },
    };
    resolution.pinnedAddresses.insert("service.test", { "127.0.0.1" });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServiceStub service;
        serviceStub(service);
        const std::string location
            = (c.location.contains(QLatin1String("%1")) ? c.location.arg(elsewhere.port()) : c.location).toStdString();
        service.on("GET", "/api/moved", [location](const StubRequest&) {
            StubResponse response = StubResponse::text("moved", "text/plain", 302);
            response.headers.emplace_back("Location", location);
            return response;
        });
        makeContainer(QStringLiteral("http://%1:%2/api").arg(c.host).arg(service.port()));

        if (c.followed) {
            const HttpResponse response = await(client()->get("/moved"));
            EXPECT_EQ(response.statusCode, 200);
            const auto pings = service.requestsTo("/api/ping");
            ASSERT_EQ(pings.size(), 1u);
            EXPECT_EQ(pings[0].header("satoken"), "stored");
            EXPECT_EQ(pings[0].header("host"), QStringLiteral("%1:%2").arg(c.host).arg(service.port()).toStdString());
        } else {
            const HttpException error = expectHttpError(client()->get("/moved"));
            EXPECT_EQ(error.kind(), HttpErrorKind::badResponse) << error.toString().toStdString();
            ASSERT_TRUE(error.response());
            EXPECT_EQ(error.response()->statusCode, 302);
        }
        EXPECT_EQ(service.requestsTo("/api/moved").size(), 1u);
        // Closes the client's idle connections before the stub waits for them to end.
        container.reset();
    }
    for (const StubRequest& request : elsewhere.requests()) {
        EXPECT_EQ(request.header("satoken"), std::nullopt) << request.target;
    }
    EXPECT_TRUE(elsewhere.requests().empty());
}

TEST_F(HostResolutionTest, PinnedHttpsChecksTheCertificateAgainstTheHostName)
{
    TestCertificateAuthority authority;
    authority.trustInThisProcess();
    resolution.pinnedAddresses.insert("service.test", { "127.0.0.1" });

    ServiceStub right(authority.issue({ "service.test" }, {}));
    serviceStub(right);
    makeContainer(QStringLiteral("https://service.test:%1/api").arg(right.port()));
    const HttpResponse response = await(client()->get("/ping"));
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.url.host(), "service.test");
    EXPECT_EQ(right.requestsTo("/api/ping").at(0).header("satoken"), "stored");

    ServiceStub wrong(authority.issue({ "other.test" }));
    serviceStub(wrong);
    makeContainer(QStringLiteral("https://service.test:%1/api").arg(wrong.port()));
    const HttpException error = expectHttpError(client()->get("/ping"));
    EXPECT_EQ(error.kind(), HttpErrorKind::badCertificate) << error.toString().toStdString();
    EXPECT_EQ(error.toString(), QStringLiteral("服务器证书不受信任，已停止连接"));
    EXPECT_TRUE(wrong.requestsTo("/api/ping").empty());
}

TEST_F(HostResolutionTest, ResolversAreAskedOverVerifiedHttps)
{
    TestCertificateAuthority authority;
    authority.trustInThisProcess();
    ServiceStub service;
    serviceStub(service);
    ServiceStub resolvers(authority.issue({}, { "127.0.0.1" }));
    resolvers.onJson("GET", "/one/resolve", aRecord("127.0.0.1"));
    ServiceStub impostor(TestCertificateAuthority().issue({}, { "127.0.0.1" }));
    impostor.onJson("GET", "/one/resolve", aRecord("127.0.0.1"));
    resolution.doh.resolvers = { QUrl(impostor.origin() + "/one/resolve"), QUrl(resolvers.origin() + "/one/resolve") };
    makeContainer(QStringLiteral("http://service.test:%1/api").arg(service.port()));

    await(client()->get("/ping"));
    EXPECT_TRUE(impostor.requests().empty()); // its certificate is not trusted: no query reached it
    EXPECT_EQ(resolvers.requests().size(), 1u);
    EXPECT_EQ(service.requestsTo("/api/ping").size(), 1u);
}

} // namespace
} // namespace kestrine::test
