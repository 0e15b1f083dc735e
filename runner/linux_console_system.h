#pragma once

#include "console_system.h"

namespace kestrine::runner {

// A Linux process inherits its parent's terminal, if it has one, and cannot be given a new one.
class LinuxConsoleSystem final : public ConsoleSystem {
public:
    bool attachToParentConsole() override;
    bool debuggerAttached() const override;
    bool allocateConsole() override { return false; }
    bool reopenOnConsole(std::FILE* stream) override;
    void duplicateStandardOutput(int target) override;
    void resynchroniseStreams() override;
};

} // namespace kestrine::runner
