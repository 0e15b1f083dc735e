#include "core/network/request_log_interceptor.h"
#include "network_fixture.h"

#include "core/config/config_providers.h"
#include "core/platform/platform_providers.h"
#include "core/storage/storage_providers.h"

#include <QLoggingCategory>

namespace kestrine::test {
namespace {

struct CapturedLine {
    QByteArray category;
    QString message;
};

QList<CapturedLine>& capturedLines()
{
    static QList<CapturedLine> lines;
    return lines;
}

void capture(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    capturedLines().append(CapturedLine { QByteArray(context.category ? context.category : ""), message });
}

QLoggingCategory::CategoryFilter& filterBeforeCapture()
{
    static QLoggingCategory::CategoryFilter filter = nullptr;
    return filter;
}

void enableOurCategories(QLoggingCategory* category)
{
    if (filterBeforeCapture()) {
        filterBeforeCapture()(category);
    }
    if (QByteArray(category->categoryName()).startsWith("kestrine.")) {
        category->setEnabled(QtDebugMsg, true);
    }
}

enum class Verbosity { asConfigured, everything };

// Collects every log line while it lives. With `everything` it also turns on debug output of every
// category of ours (a token must leak through none of them, not only through the request log).
class LogCapture final {
public:
    explicit LogCapture(Verbosity verbosity = Verbosity::everything)
        : _verbose(verbosity == Verbosity::everything)
    {
        capturedLines().clear();
        if (_verbose) {
            filterBeforeCapture() = QLoggingCategory::installFilter(enableOurCategories);
            // Installing runs the filter over the existing categories before the earlier filter is
            // known; run it again now that it is.
            QLoggingCategory::installFilter(enableOurCategories);
        }
        _previous = qInstallMessageHandler(capture);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(_previous);
        if (_verbose) {
            QLoggingCategory::installFilter(filterBeforeCapture());
            filterBeforeCapture() = nullptr;
        }
    }
    QStringList lines() const
    {
        QStringList messages;
        for (const CapturedLine& line : capturedLines()) {
            messages.append(line.message);
        }
        return messages;
    }
    QStringList linesOf(const QByteArray& category) const
    {
        QStringList messages;
        for (const CapturedLine& line : capturedLines()) {
            if (line.category == category) {
                messages.append(line.message);
            }
        }
        return messages;
    }

private:
    bool _verbose;
    QtMessageHandler _previous = nullptr;
};

class RequestLogTest : public NetworkTest {
protected:
    void SetUp() override
    {
        NetworkTest::SetUp();
        if (!RequestLogInterceptor::isInBuild()) {
            GTEST_SKIP() << "this build leaves the request log out (release builds write nothing)";
        }
    }
};

TEST_F(RequestLogTest, PrintsWithTheDefaultLoggingRules)
{
    ServiceStub stub;
    stub.onJson("GET", "/api/ping", Json { { "code", 200 } });
    makeContainer(stub.origin() + "/api");
    LogCapture log(Verbosity::asConfigured);

    await(client()->get("/ping"));

    const QStringList lines = log.linesOf("kestrine.network.requests");
    ASSERT_EQ(lines.size(), 2) << log.lines().join('\n').toStdString();
    EXPECT_EQ(
        lines.at(0), "request GET " + stub.origin() + "/api/ping connect: 15000 ms send: 30000 ms receive: 30000 ms");
    EXPECT_EQ(lines.at(1), "response 200 " + stub.origin() + "/api/ping");
}

TEST_F(RequestLogTest, NeverWritesTokensPasswordsOrHeaderValues)
{
    ServiceStub stub;
    stub.onJson("POST", "/api/auth/anonymous-token",
        Json { { "code", 200 }, { "data", { { "token", "anon-secret-token" } } } });
    stub.onJson("POST", "/api/auth/login", Json { { "code", 200 }, { "data", { { "token", "user-secret-token" } } } });
    stub.onJson("GET", "/api/auth/me", Json { { "code", 401 } });
    makeContainer(stub.origin() + "/api");
    LogCapture log;

    await(
        client()->post("/auth/login", Json { { "email", "learner@example.com" }, { "password", "hunter2-password" } }));
    HttpRequest withHeader;
    withHeader.path = "/auth/me";
    withHeader.query = Json { { "apiKey", "sk-query-secret" } };
    withHeader.headers.set("X-Custom", "custom-header-value");
    expectHttpError(client()->send(withHeader));

    ASSERT_GE(log.linesOf("kestrine.network.requests").size(), 4) << log.lines().join('\n').toStdString();
    const QString all = log.lines().join('\n');
    EXPECT_TRUE(all.contains("POST")) << all.toStdString();
    EXPECT_TRUE(all.contains(stub.origin() + "/api/auth/login")) << all.toStdString();
    EXPECT_TRUE(all.contains("200")) << all.toStdString();
    EXPECT_TRUE(all.contains("bad response")) << all.toStdString();
    for (const char* secret : { "anon-secret-token", "user-secret-token", "hunter2-password", "learner@example.com",
             "sk-query-secret", "custom-header-value", "application/json", "device-anon-1" }) {
        EXPECT_FALSE(all.contains(QLatin1String(secret))) << secret;
    }
}

// What the transport said about a failure is for the developer: the log has it, the learner reads a
// sentence of their own.
TEST_F(RequestLogTest, AFailureLineCarriesTheTransportsOwnWords)
{
    ServiceStub gone;
    const QString closedPort = gone.origin();
    gone.stop();
    makeContainer(closedPort + "/api");
    await(store()->save(QStringLiteral("stored-token"), -1));
    LogCapture log(Verbosity::asConfigured);

    const HttpException error = expectHttpError(client()->get("/ping", Json { { "key", "query-secret" } }));

    const QStringList lines = log.linesOf("kestrine.network.requests");
    ASSERT_EQ(lines.size(), 2) << log.lines().join('\n').toStdString();
    EXPECT_TRUE(lines.at(1).startsWith("failure connection error " + closedPort + "/api/ping?key "))
        << lines.at(1).toStdString();
    EXPECT_TRUE(lines.at(1).endsWith(error.message())) << lines.at(1).toStdString();
    EXPECT_FALSE(lines.at(1).contains("query-secret"));
    EXPECT_FALSE(error.toString().contains(error.message()));
}

// Holds in every build: a release build has no log to speak at all.
class ProductionRequestLogTest : public NetworkTest { };

TEST_F(ProductionRequestLogTest, HasNoRequestLog)
{
    ServiceStub stub;
    stub.onJson("GET", "/api/ping", Json { { "code", 200 } });
    AppConfig config;
    config.environment = AppEnvironment::production;
    config.apiBaseUrl = QUrl(stub.origin() + "/api");
    container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride> {
        appConfigProvider.overrideWithValue(config),
        secureStorageProvider.overrideWithValue(secure),
        preferencesProvider.overrideWithValue(preferences),
    });
    LogCapture log;
    await(client()->get("/ping"));
    // (Other categories may speak, e.g. of the anonymous token this stub does not hand out.)
    EXPECT_TRUE(log.linesOf("kestrine.network.requests").isEmpty()) << log.lines().join('\n').toStdString();
}

} // namespace
} // namespace kestrine::test
