/*
 * Opens a separate console when a debugger is attached and the parent's console is not available,
 * then points the standard streams at it.
 */
#include "debug_console.h"

#include "console_system.h"

#include <unistd.h>

namespace kestrine::runner {

bool needsDebugConsole(bool attachedToParent, bool debuggerAttached)
{
    return !attachedToParent && debuggerAttached;
}

void prepareConsole(ConsoleSystem& console)
{
    const bool attached = console.attachToParentConsole();
    if (needsDebugConsole(attached, console.debuggerAttached())) {
        openDebugConsole(console);
    }
}

void openDebugConsole(ConsoleSystem& console)
{
    if (!console.allocateConsole()) {
        return;
    }
    if (!console.reopenOnConsole(stdout)) {
        console.duplicateStandardOutput(STDOUT_FILENO);
    }
    // Comes after standard output, whose descriptor the fallback copies.
    if (!console.reopenOnConsole(stderr)) {
        console.duplicateStandardOutput(STDERR_FILENO);
    }
    // Goes last, once both descriptors are settled.
    console.resynchroniseStreams();
}

} // namespace kestrine::runner
