#pragma once

#include "qt_window_system.h"
#include "runner_entry.h"

#include <QTimer>

namespace kestrine::runner::test {

struct WatchedRun {
    int exitCode = -1;
    // The loop was still running after the limit: a close or an end that was lost.
    bool lost = false;
};

// Runs the main window's loop as the program does; a loop that a lost close leaves running is ended
// after `limitMs` (with 2), which only a failing test waits for.
inline WatchedRun runMainWindowWatched(
    QtWindowSystem& windows, const EngineProject& project, ViewControllerFactory makeViewController, int limitMs)
{
    WatchedRun run;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &windows, [&windows, &run]() {
        run.lost = true;
        windows.postQuit(2);
    });
    watchdog.start(limitMs);
    run.exitCode = runMainWindow(windows, project, std::move(makeViewController));
    return run;
}

} // namespace kestrine::runner::test
