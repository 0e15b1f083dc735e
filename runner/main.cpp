// vellumix_app: opens the main window, starts the application library in it with the program's
// arguments and the platform plug-ins, and runs until the window is closed.
#include "build_info.h"
#include "debug_console.h"
#include "engine_project.h"
#include "entry_arguments.h"
#include "font_configuration.h"
#include "linux_console_system.h"
#include "platform/script_interpreter.h"
#include "platform/startup_marks.h"
#include "platform/system_time_zone.h"
#include "process_end.h"
#include "program_icon.h"
#include "qt_view_controller.h"
#include "qt_window_system.h"
#include "runner_entry.h"
#include "termination_requests.h"

#include <QApplication>
#include <QIcon>

#include <string_view>
#include <vector>

namespace {

std::vector<std::u16string> processArguments(int argc, char** argv)
{
    std::vector<std::u16string> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(kestrine::runner::decodeProcessArgument(std::string_view(argv[i])));
    }
    return arguments;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace kestrine::runner;
    // Before any thread starts: the fonts are loaded on one from the next lines on.
    kestrine::platform::readSystemTimeZoneOnce();
    kestrine::platform::interpretScriptsOnly();
    const double startupOrigin = kestrine::platform::steadyClockMs();
    kestrine::platform::markStartup("program entered", startupOrigin);
    FontConfiguration::loadInBackground();

    LinuxConsoleSystem console;
    prepareConsole(console);

    // Taken before Qt removes the options it understands from argv.
    EngineProject project;
    project.entryArguments = collectEntryArguments(processArguments(argc, argv));

    // Read when the application object has gone, which the process does not outlast.
    int exitCode = 0;
    QApplication app(argc, argv);
    endProcessWhenApplicationGoes(app, exitCode);
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRINE_PRODUCT_VERSION));
    QCoreApplication::setOrganizationName(QStringLiteral(KESTRINE_COMPANY_NAME));
    QCoreApplication::setApplicationName(QStringLiteral(KESTRINE_PRODUCT_NAME));
    QApplication::setWindowIcon(programIcon());
    app.setProperty(kestrine::platform::kStartupOriginProperty, startupOrigin);
    kestrine::platform::markStartup("application object created");

    QtWindowSystem windows;
    TerminationRequests termination;
    closeMainWindowOnRequest(termination, windows);
    exitCode = runMainWindow(windows, project, QtViewController::factory(windows));
    return exitCode;
}
