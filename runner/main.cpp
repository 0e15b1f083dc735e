// vellumix_app: opens the main window, starts the application library in it with the program's
// arguments and the platform plug-ins, and runs until the window is closed.
#include "build_info.h"
#include "debug_console.h"
#include "engine_project.h"
#include "entry_arguments.h"
#include "linux_console_system.h"
#include "program_icon.h"
#include "qt_view_controller.h"
#include "qt_window_system.h"
#include "runner_entry.h"

#include <QApplication>
#include <QMetaObject>
#include <QWidget>

#include <nlohmann/json.hpp>

#include <iostream>
#include <string_view>
#include <vector>

namespace {

// Set only by automated checks of the built program: the main window closes itself, as if by the
// user, as soon as it has been shown, and the arguments the library was started with are written
// to standard output as one line: the prefix below and a JSON array of texts.
constexpr const char* kCloseWhenShown = "KESTRINE_RUNNER_CLOSE_WHEN_SHOWN";
constexpr const char* kArgumentsReport = "entry arguments: ";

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

    LinuxConsoleSystem console;
    prepareConsole(console);

    // Taken before Qt removes the options it understands from argv.
    EngineProject project;
    project.entryArguments = collectEntryArguments(processArguments(argc, argv));

    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(KESTRINE_PRODUCT_VERSION));
    QCoreApplication::setOrganizationName(QStringLiteral(KESTRINE_COMPANY_NAME));
    QCoreApplication::setApplicationName(QStringLiteral(KESTRINE_PRODUCT_NAME));
    QApplication::setWindowIcon(programIcon());

    QtWindowSystem windows;
    if (qEnvironmentVariableIsSet(kCloseWhenShown)) {
        // The window shows only after the library's entry point took the project's arguments.
        QObject::connect(&windows, &QtWindowSystem::windowShown, &windows, [&project](QWidget* window) {
            const nlohmann::json arguments = project.entryArguments;
            std::cout << kArgumentsReport << arguments.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
                      << std::endl;
            QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
        });
    }
    return runMainWindow(windows, project, QtViewController::factory(windows));
}
