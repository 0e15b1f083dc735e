/*
 * Catches the output of the kestrine.startup logging category and checks which milestone lines
 * appear, how often, in what order and in what form. Qt takes plain functions as category filter
 * and message handler, so StartupLog shares its state with them through file-level variables;
 * these have room for one previous filter and handler, hence one StartupLog at a time. Each test
 * that runs the application creates the log before the harness: lines are caught from the start,
 * and the hooks come off after the application is gone.
 */
#include "app/app_router.h"
#include "app/startup_signal.h"
#include "app/vellumix_app.h"
#include "platform/startup_marks.h"

#include "support/app_harness.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// The database worker marks its open from its own thread: the lines are kept under a lock.
QMutex g_startupLinesLock;
QStringList g_startupLines;
bool g_startupDebugOn = false;
QLoggingCategory::CategoryFilter g_previousStartupFilter = nullptr;
QtMessageHandler g_previousStartupHandler = nullptr;

void startupSignalTestFilter(QLoggingCategory* category)
{
    // installFilter() runs this function over the existing categories before it returns the
    // previous filter, so during the first installation the pointer is still null.
    if (g_previousStartupFilter) {
        g_previousStartupFilter(category);
    }
    // Comes after the previous filter, so that for this one category the test's choice wins while
    // other categories keep their setting.
    if (qstrcmp(category->categoryName(), "kestrine.startup") == 0) {
        category->setEnabled(QtDebugMsg, g_startupDebugOn);
    }
}

void startupSignalTestHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (qstrcmp(context.category, "kestrine.startup") == 0) {
        const QMutexLocker locked(&g_startupLinesLock);
        g_startupLines << message;
        // Start-up lines end here and are not printed; messages of other categories go on to the
        // previous handler.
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
        // Set before the filter is installed, because the installation already applies it to
        // existing categories.
        g_startupDebugOn = debugOn;
        // Held to the end of the constructor, so a milestone from another thread waits and lands
        // in the emptied list.
        const QMutexLocker locked(&g_startupLinesLock);
        g_startupLines.clear();
        g_previousStartupFilter = QLoggingCategory::installFilter(startupSignalTestFilter);
        g_previousStartupHandler = qInstallMessageHandler(startupSignalTestHandler);
    }
    ~StartupLog()
    {
        qInstallMessageHandler(g_previousStartupHandler);
        g_startupDebugOn = false;
        // Putting the old filter back makes Qt run it over the categories again, which ends the
        // test's setting.
        QLoggingCategory::installFilter(g_previousStartupFilter);
    }
    QStringList lines() const
    {
        const QMutexLocker locked(&g_startupLinesLock);
        // The copy is made under the lock, so a caller can search it while another thread adds
        // lines.
        return g_startupLines;
    }
    // The lines of one milestone (each ends with its times).
    QStringList linesOf(const char* milestone) const
    {
        // The text is escaped to be taken literally and tied to the start of the line. It is a
        // prefix match: "probe" would also find "probe without origin".
        return lines().filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(milestone)));
    }
};

// Has to match the start of the line that the application logs. If that wording changes, the
// checks for silence still pass; the count of one in the next test is what notices.
const char* const kShellBuilt = "shell and first page built";

TEST(StartupSignal, ReportsOnceWhenTheShellHasPaintedItsFirstPageForTheLocalLearner)
{
    StartupLog log(true);
    test::AppHarness harness({ test::fixedSession(SessionSnapshot::local()) });
    // The paint comes later, from the event loop. Once its line is there the shell's line must be
    // there too, so both can be counted.
    ASSERT_TRUE(test::waitUntil([&] { return !log.linesOf(StartupSignal::kFirstPagePainted).isEmpty(); }));
    EXPECT_EQ(log.linesOf(kShellBuilt).size(), 1);
    EXPECT_EQ(log.linesOf(StartupSignal::kFirstPagePainted).size(), 1);
    // Compares places in the list, which fills in the order the lines arrive. value(0) gives an
    // empty string where at(0) would fail on an empty list.
    EXPECT_LT(log.lines().indexOf(log.linesOf(kShellBuilt).value(0)),
        log.lines().indexOf(log.linesOf(StartupSignal::kFirstPagePainted).value(0)));

    // Later pages and frames say nothing more.
    harness.router().goBranch(1);
    harness.app().repaint();
    harness.settle();
    EXPECT_EQ(log.linesOf(kShellBuilt).size(), 1);
    EXPECT_EQ(log.linesOf(StartupSignal::kFirstPagePainted).size(), 1);
}

// The start-up benchmark places each line on its own time line by the clock it carries.
TEST(StartupSignal, MilestoneLinesCarryTheTimeSinceTheOriginAndTheSteadyClock)
{
    StartupLog log(true);
    // An origin 12.5 ms in the past gives the elapsed time a known lower bound.
    const double origin = platform::steadyClockMs() - 12.5;
    platform::markStartup("probe", origin);
    platform::markStartup("probe without origin", std::nullopt);
    ASSERT_EQ(log.lines().size(), 2);
    // The first group is the time since the origin with one decimal, the second the clock with
    // three.
    const QRegularExpression withOrigin(QStringLiteral(R"(^probe \+(\d+\.\d) ms \(clock (\d+\.\d{3}) ms\)$)"));
    const QRegularExpressionMatch match = withOrigin.match(log.lines().at(0));
    ASSERT_TRUE(match.hasMatch()) << log.lines().at(0).toStdString();
    EXPECT_GE(match.captured(1).toDouble(), 12.5);
    // Clock minus origin must give the elapsed time again. That one is printed to a tenth, so
    // rounding alone can put it 0.05 off, and the tolerance is 0.1.
    EXPECT_NEAR(match.captured(2).toDouble() - origin, match.captured(1).toDouble(), 0.1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^probe without origin \(clock \d+\.\d{3} ms\)$)"))
                    .match(log.lines().at(1))
                    .hasMatch())
        << log.lines().at(1).toStdString();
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
        // A new log for each round empties the list, so lines of one case cannot count for the
        // next.
        StartupLog log(true);
        test::AppHarness harness({ test::fixedSession(c.session) });
        // The loading case has no shell to wait for. For the member the shell must be on top
        // first, or the silence would prove nothing.
        if (c.session) {
            EXPECT_TRUE(test::waitUntil([&] { return harness.router().stack().shellOnTop(); })) << c.name;
        }
        harness.settle();
        harness.app().repaint();
        harness.settle();
        EXPECT_TRUE(log.linesOf(kShellBuilt).isEmpty()) << c.name;
        EXPECT_TRUE(log.linesOf(StartupSignal::kFirstPagePainted).isEmpty()) << c.name;
    }
}

TEST(StartupSignal, WatchesNothingWhenTheCategoryIsOff)
{
    StartupLog log(false);
    test::AppHarness harness({ test::fixedSession(SessionSnapshot::local()) });
    // With the category off the watching object is not even created. That is why the log, which
    // switches the category, has to exist before the application is built.
    EXPECT_EQ(harness.app().findChild<StartupSignal*>(), nullptr);
    harness.app().repaint();
    harness.settle();
    EXPECT_TRUE(log.lines().isEmpty());
}

} // namespace
