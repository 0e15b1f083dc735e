#pragma once

#include "window_system.h"

namespace kestrine::runner {

// Whether the runner's window class is registered; one for the whole process.
class WindowClassRegistry final {
public:
    static WindowClassRegistry& instance();
    static const QString& className();

    // Registers the class with `procedure` unless that was done; the flag is set whatever the
    // outcome, and a failed registration shows as a failed window creation.
    void ensureRegistered(WindowSystem& system, WindowProcedure procedure);
    void unregister(WindowSystem& system);
    bool registered() const { return _registered; }

private:
    WindowClassRegistry() = default;
    bool _registered = false;
};

} // namespace kestrine::runner
