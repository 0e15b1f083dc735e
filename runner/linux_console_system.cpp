/*
 * Answers the console questions from what Linux offers: terminal checks on the output descriptors,
 * the process status in /proc, and /dev/tty for reopening streams.
 */
#include "linux_console_system.h"

#include <cstdlib>
#include <fstream>
#include <ios>
#include <string>

#include <unistd.h>

namespace kestrine::runner {

bool LinuxConsoleSystem::attachToParentConsole()
{
    // One terminal is enough, so redirecting just one of the two streams still counts as having a
    // console.
    return isatty(STDOUT_FILENO) || isatty(STDERR_FILENO);
}

bool LinuxConsoleSystem::debuggerAttached() const
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) {
            // Skips the ten characters of "TracerPid:"; strtol passes over the blank after it, and
            // a value of 0 means no tracer.
            return std::strtol(line.c_str() + 10, nullptr, 10) != 0;
        }
    }
    return false;
}

bool LinuxConsoleSystem::reopenOnConsole(std::FILE* stream)
{
    return std::freopen("/dev/tty", "w", stream) != nullptr;
}

void LinuxConsoleSystem::duplicateStandardOutput(int target)
{
    dup2(STDOUT_FILENO, target);
}

void LinuxConsoleSystem::resynchroniseStreams()
{
    std::ios::sync_with_stdio(true);
}

} // namespace kestrine::runner
