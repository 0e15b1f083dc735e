#include "network_fixture.h"

#include "core/network/request_log_interceptor.h"

#include <QMutex>

namespace kestrine::test {
namespace {

QStringList& capturedLines()
{
    static QStringList lines;
    return lines;
}

void capture(QtMsgType, const QMessageLogContext&, const QString& message)
{
    capturedLines().append(message);
}

// Turns the network debug categories on and collects every log line while it lives.
class LogCapture final {
public:
    LogCapture()
    {
        capturedLines().clear();
        for (const QLoggingCategory* category : {&lcRequestLog()}) {
            const_cast<QLoggingCategory*>(category)->setEnabled(QtDebugMsg, true);
        }
        _previous = qInstallMessageHandler(capture);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(_previous);
        const_cast<QLoggingCategory&>(lcRequestLog()).setEnabled(QtDebugMsg, false);
    }
    const QStringList& lines() const { return capturedLines(); }

private:
    QtMessageHandler _previous = nullptr;
};

class RequestLogTest : public NetworkTest {};

TEST_F(RequestLogTest, NeverWritesTokensPasswordsOrHeaderValues)
{
    ServiceStub stub;
    stub.onJson("POST", "/api/auth/anonymous-token", Json{{"code", 200}, {"data", {{"token", "anon-secret-token"}}}});
    stub.onJson("POST", "/api/auth/login", Json{{"code", 200}, {"data", {{"token", "user-secret-token"}}}});
    stub.onJson("GET", "/api/auth/me", Json{{"code", 401}});
    makeContainer(stub.origin() + "/api");
    LogCapture log;

    await(client()->post("/auth/login", Json{{"email", "learner@example.com"}, {"password", "hunter2-password"}}));
    HttpRequest withHeader;
    withHeader.path = "/auth/me";
    withHeader.query = Json{{"apiKey", "sk-query-secret"}};
    withHeader.headers.set("X-Custom", "custom-header-value");
    expectHttpError(client()->send(withHeader));

    ASSERT_GE(log.lines().size(), 4) << log.lines().join('\n').toStdString();
    const QString all = log.lines().join('\n');
    EXPECT_TRUE(all.contains("POST")) << all.toStdString();
    EXPECT_TRUE(all.contains(stub.origin() + "/api/auth/login")) << all.toStdString();
    EXPECT_TRUE(all.contains("200")) << all.toStdString();
    EXPECT_TRUE(all.contains("bad response")) << all.toStdString();
    for (const char* secret : {"anon-secret-token", "user-secret-token", "hunter2-password", "learner@example.com", "sk-query-secret",
                               "custom-header-value", "application/json", "device-anon-1"}) {
        EXPECT_FALSE(all.contains(QLatin1String(secret))) << secret;
    }
}

TEST_F(RequestLogTest, ProductionHasNoRequestLog)
{
    ServiceStub stub;
    stub.onJson("GET", "/api/ping", Json{{"code", 200}});
    AppConfig config;
    config.environment = AppEnvironment::production;
    config.apiBaseUrl = QUrl(stub.origin() + "/api");
    container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
        appConfigProvider.overrideWithValue(config),
        secureStorageProvider.overrideWithValue(secure),
        preferencesProvider.overrideWithValue(preferences),
    });
    LogCapture log;
    await(client()->get("/ping"));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
}

} // namespace
} // namespace kestrine::test
