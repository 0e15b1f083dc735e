#include "engine_project.h"
#include "platform/startup_marks.h"
#include "qt_view_controller.h"
#include "qt_window_system.h"
#include "runner/watched_run.h"
#include "runner_entry.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>

namespace kestrine::runner {
namespace {

QString closeTestDataFolder()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/data"));
}

// Which milestone the run closes at, and what the log handler saw; read by the handler on any thread.
struct CloseAtMilestone {
    std::mutex mutex;
    std::string milestone;
    bool reached = false;
    QtMessageHandler previous = nullptr;
    QLoggingCategory::CategoryFilter previousFilter = nullptr;
};
CloseAtMilestone g_closeAt;

// The start-up category's debug output on, whatever the environment's logging rules say (the test
// run's turn debug output off, and they win over rules set in code).
void startupCategoryOn(QLoggingCategory* category)
{
    // Qt calls the filter on every category while it is installed, before its predecessor is known.
    if (g_closeAt.previousFilter) {
        g_closeAt.previousFilter(category);
    }
    if (qstrcmp(category->categoryName(), "kestrine.startup") == 0) {
        category->setEnabled(QtDebugMsg, true);
    }
}

void closeWhenReached()
{
    QWidget* frame = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->windowTitle() == QStringLiteral("vellumix_app")) {
            frame = top;
        }
    }
    if (!frame) {
        // Nothing shows yet, so nothing can be closed: the request comes once the window shows.
        QTimer::singleShot(0, qApp, closeWhenReached);
        return;
    }
    // What the window manager's close does: a close event from the window system.
    QWindowSystemInterface::handleCloseEvent(frame->windowHandle());
}

void watchMilestones(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (context.category && std::string(context.category) == "kestrine.startup") {
        std::lock_guard lock(g_closeAt.mutex);
        if (!g_closeAt.reached && message.toStdString().rfind(g_closeAt.milestone, 0) == 0) {
            g_closeAt.reached = true;
            // Milestones come from any thread (the database opens on its own); the close comes on
            // the next turn of the event loop, as a window manager's would.
            QMetaObject::invokeMethod(qApp, closeWhenReached, Qt::QueuedConnection);
        }
        return;
    }
    g_closeAt.previous(type, context, message);
}

// The real program's window and library, closed as a window manager would at each milestone of
// its start: each close ends the run with 0.
TEST(CloseDuringStart, ACloseAtEveryStartMilestoneEndsTheProgram)
{
    if (!QFile::exists(QDir(closeTestDataFolder()).filePath(QStringLiteral("libapp.so")))) {
        GTEST_SKIP() << "the application library is not built beside the tests";
    }
    g_closeAt.previousFilter = QLoggingCategory::installFilter(startupCategoryOn);
    g_closeAt.previous = qInstallMessageHandler(watchMilestones);
    const char* milestones[] = { "library entered", "theme and fonts applied", "database opened", "session restored",
        "shell and first page built", "first page painted for the local learner" };
    for (const char* milestone : milestones) {
        {
            std::lock_guard lock(g_closeAt.mutex);
            g_closeAt.milestone = milestone;
            g_closeAt.reached = false;
        }
        QtWindowSystem windows;
        EngineProject project;
        project.dataFolder = closeTestDataFolder();
        const test::WatchedRun run
            = test::runMainWindowWatched(windows, project, QtViewController::factory(windows), 60000);
        const bool lost = run.lost;
        const int exitCode = run.exitCode;
        bool reached = false;
        {
            std::lock_guard lock(g_closeAt.mutex);
            reached = g_closeAt.reached;
        }
        EXPECT_TRUE(reached) << milestone;
        EXPECT_FALSE(lost) << "the close at \"" << milestone << "\" was lost";
        EXPECT_EQ(exitCode, 0) << milestone;
    }
    qInstallMessageHandler(g_closeAt.previous);
    QLoggingCategory::installFilter(g_closeAt.previousFilter);
}

} // namespace
} // namespace kestrine::runner
