#pragma once

#include "engine_project.h"
#include "view_controller.h"

namespace kestrine::runner {

class WindowSystem;

// Opens the main window on the project, runs the message loop until the window is closed and gives
// the program's exit code: 1 when the window could not be opened, else the loop's (0 after a close).
int runMainWindow(WindowSystem& windows, const EngineProject& project, ViewControllerFactory makeViewController);

} // namespace kestrine::runner
