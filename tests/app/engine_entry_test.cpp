// The library's entry routine, as the program calls it.
#include "platform/engine_entry.h"

#include "support/test_environment.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace kestrine::test {
namespace {

// A Qt message handler is a plain function that cannot capture, so the lines are kept in a static
// list.
QStringList& capturedCriticals()
{
    static QStringList lines;
    return lines;
}

// While installed, messages of other types are dropped.
void captureCritical(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg) {
        capturedCriticals().append(message);
    }
}

TEST(EngineEntry, RefusesToStartWithAnApiAddressThatWouldSendTheTokenInClear)
{
    ScopedEnvironmentVariable variable("KESTRINE_API_BASE_URL", "http://service.example.com/api");
    QWidget hostView;
    const KestrineEngineStartup startup { 0, nullptr, nullptr, &hostView };
    // The static list outlives a test run, so lines from an earlier one must go first.
    capturedCriticals().clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureCritical);
    const int result = kestrine_engine_main(&startup);
    // Restored before the checks, as a failed ASSERT returns at once and would leave the handler
    // installed.
    qInstallMessageHandler(previous);

    EXPECT_EQ(result, 1);
    // Nothing was started in the view.
    EXPECT_TRUE(hostView.children().isEmpty());
    // Must hold before front() is read below.
    ASSERT_EQ(capturedCriticals().size(), 1);
    EXPECT_TRUE(
        capturedCriticals().front().startsWith(QStringLiteral("KESTRINE_API_BASE_URL must be an https:// address")))
        << capturedCriticals().front().toStdString();
}

} // namespace
} // namespace kestrine::test
