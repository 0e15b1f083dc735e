#pragma once

#include <cstdio>

namespace kestrine::runner {

// The process's console as far as the runner touches it.
class ConsoleSystem {
public:
    virtual ~ConsoleSystem() = default;
    // True when output already reaches the console of the process that started this one.
    virtual bool attachToParentConsole() = 0;
    virtual bool debuggerAttached() const = 0;
    virtual bool allocateConsole() = 0;
    // Reopens `stream` for writing on the console device.
    virtual bool reopenOnConsole(std::FILE* stream) = 0;
    // Makes descriptor `target` a copy of standard output's descriptor.
    virtual void duplicateStandardOutput(int target) = 0;
    // Brings the runtime's buffered stream objects in line with the reopened streams.
    virtual void resynchroniseStreams() = 0;
};

} // namespace kestrine::runner
