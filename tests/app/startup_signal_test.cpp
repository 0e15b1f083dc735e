#include "app/app_router.h"
#include "app/startup_signal.h"
#include "app/vellumix_app.h"

#include "support/app_harness.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

QStringList g_startupLines;
bool g_startupDebugOn = false;
QLoggingCategory::CategoryFilter g_previousStartupFilter = nullptr;
QtMessageHandler g_previousStartupHandler = nullptr;

void startupSignalTestFilter(QLoggingCategory* category)
{
    if (g_previousStartupFilter) {
        g_previousStartupFilter(category);
    }
    if (qstrcmp(category->categoryName(), "kestrine.startup") == 0) {
        category->setEnabled(QtDebugMsg, g_startupDebugOn);
    }
}

void startupSignalTestHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (qstrcmp(context.category, "kestrine.startup") == 0) {
        g_startupLines << message;
        return;
    }
    g_previousStartupHandler(type, context, message);
}

// Turns the start-up category's debug output on or off for one test (whatever the environment's
// logging rules say) and collects its lines.
class StartupLog final {
public:
    explicit StartupLog(bool debugOn)
    {
        g_startupDebugOn = debugOn;
        g_startupLines.clear();
        g_previousStartupFilter = QLoggingCategory::installFilter(startupSignalTestFilter);
        g_previousStartupHandler = qInstallMessageHandler(startupSignalTestHandler);
    }
    ~StartupLog()
    {
        qInstallMessageHandler(g_previousStartupHandler);
        g_startupDebugOn = false;
        QLoggingCategory::installFilter(g_previousStartupFilter);
    }
    const QStringList& lines() const { return g_startupLines; }
};

TEST(StartupSignal, ReportsOnceWhenTheShellHasPaintedItsFirstPageForTheLocalLearner)
{
    StartupLog log(true);
    test::AppHarness harness({ test::fixedSession(SessionSnapshot::local()) });
    ASSERT_TRUE(test::waitUntil([&] { return !log.lines().isEmpty(); }));
    EXPECT_EQ(log.lines(), QStringList { QString::fromLatin1(StartupSignal::kFirstPagePainted) });

    // Later pages and frames say nothing more.
    harness.router().goBranch(1);
    harness.app().repaint();
    harness.settle();
    EXPECT_EQ(log.lines().size(), 1);
}

TEST(StartupSignal, SaysNothingWhileLoadingOrForASignedInMember)
{
    const struct {
        const char* name;
        std::optional<SessionSnapshot> session;
    } cases[] = {
        { "loading", std::nullopt },
        { "signed in", test::signedInSession() },
    };
    for (const auto& c : cases) {
        StartupLog log(true);
        test::AppHarness harness({ test::fixedSession(c.session) });
        if (c.session) {
            EXPECT_TRUE(test::waitUntil([&] { return harness.router().stack().shellOnTop(); })) << c.name;
        }
        harness.settle();
        harness.app().repaint();
        harness.settle();
        EXPECT_TRUE(log.lines().isEmpty()) << c.name;
    }
}

TEST(StartupSignal, WatchesNothingWhenTheCategoryIsOff)
{
    StartupLog log(false);
    test::AppHarness harness({ test::fixedSession(SessionSnapshot::local()) });
    EXPECT_EQ(harness.app().findChild<StartupSignal*>(), nullptr);
    harness.app().repaint();
    harness.settle();
    EXPECT_TRUE(log.lines().isEmpty());
}

} // namespace
