#pragma once

#include <functional>

namespace kestrine::platform {
class PluginRegistrar;
}

namespace kestrine::runner {

// The UI engine running the application library.
class Engine {
public:
    virtual ~Engine() = default;
    // Where the platform plug-ins are registered for the library.
    virtual platform::PluginRegistrar& pluginRegistry() = 0;
    virtual void reloadSystemFonts() = 0;
    // Runs `callback` once, after the next frame has been drawn.
    virtual void setNextFrameCallback(std::function<void()> callback) = 0;
};

} // namespace kestrine::runner
