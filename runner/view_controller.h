#pragma once

#include "engine_project.h"
#include "window_system.h"

#include <functional>
#include <memory>
#include <optional>

namespace kestrine::runner {

class Engine;

// Owns the engine and the view it draws into; releasing it shuts both down.
class ViewController {
public:
    virtual ~ViewController() = default;
    // None when the engine could not be started.
    virtual Engine* engine() = 0;
    // The view's native window; none when the view could not be made.
    virtual WindowHandle view() = 0;
    // The engine's first look at a message of the top-level window: a result ends its handling.
    virtual std::optional<MessageResult> handleTopLevelMessage(WindowHandle window, const WindowMessage& message) = 0;
    // Schedules a frame even when nothing changed.
    virtual void forceRedraw() = 0;
};

// Makes a view controller for a client area of `width` by `height` physical pixels.
using ViewControllerFactory
    = std::function<std::unique_ptr<ViewController>(int width, int height, const EngineProject& project)>;

} // namespace kestrine::runner
