#pragma once

#include "engine_project.h"
#include "view_controller.h"
#include "win32_window.h"

#include <memory>

namespace kestrine::runner {

// The main window: once it exists it starts the engine's view controller on the project, registers
// the platform plug-ins, takes the engine's view as its content and shows itself when the engine has
// drawn its first frame. The engine sees every message of the window first.
class EngineHostWindow final : public Win32Window {
public:
    EngineHostWindow(WindowSystem& system, EngineProject project, ViewControllerFactory makeViewController);
    ~EngineHostWindow() override;
    Q_DISABLE_COPY_MOVE(EngineHostWindow)

    ViewController* viewController() const { return _viewController.get(); }

protected:
    MessageResult handleMessage(WindowHandle window, const WindowMessage& message) override;
    bool onCreate() override;
    void onTeardown() override;

private:
    EngineProject _project;
    ViewControllerFactory _makeViewController;
    std::unique_ptr<ViewController> _viewController;
};

} // namespace kestrine::runner
