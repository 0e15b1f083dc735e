/*
 * Keeps one process-wide flag so that the window class is registered once, however many windows
 * open.
 */
#include "window_class_registry.h"

namespace kestrine::runner {

WindowClassRegistry& WindowClassRegistry::instance()
{
    static WindowClassRegistry registry;
    return registry;
}

const QString& WindowClassRegistry::className()
{
    static const QString name = QStringLiteral("KESTRINE_RUNNER_WINDOW");
    return name;
}

void WindowClassRegistry::ensureRegistered(WindowSystem& system, WindowProcedure procedure)
{
    if (_registered) {
        return;
    }
    system.registerClass(className(), procedure);
    _registered = true;
}

void WindowClassRegistry::unregister(WindowSystem& system)
{
    system.unregisterClass(className());
    // Clearing the flag lets the next `ensureRegistered` call register the class again, for a
    // window opened later.
    _registered = false;
}

} // namespace kestrine::runner
