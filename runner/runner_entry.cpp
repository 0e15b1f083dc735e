/*
 * Opens one host window, runs the message loop, then destroys the window before handing back the
 * loop's exit code.
 */
#include "runner_entry.h"

#include "build_info.h"
#include "engine_host_window.h"

#include <memory>

namespace kestrine::runner {

namespace {
constexpr Win32Window::Point kOrigin { 10, 10 };
constexpr Win32Window::Size kSize { 1280, 720 };
} // namespace

int runMainWindow(WindowSystem& windows, const EngineProject& project, ViewControllerFactory makeViewController)
{
    auto window = std::make_unique<EngineHostWindow>(windows, project, std::move(makeViewController));
    if (!window->openWindow(QStringLiteral(KESTRINE_PRODUCT_NAME), kOrigin, kSize)) {
        return 1;
    }
    // Set only after a successful open, so tearing down a window that failed to open posts no
    // quit.
    window->quitWhenClosed(true);
    const int exitCode = windows.runMessageLoop();
    window.reset();
    return exitCode;
}

} // namespace kestrine::runner
