#pragma once

#include <fstream>
#include <string>

namespace kestrine::test {

// A figure of this process's /proc/self/status in kilobytes ("VmRSS", "VmHWM"...), -1 when absent.
inline long processStatusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stol(line.substr(prefix.size()));
        }
    }
    return -1;
}

} // namespace kestrine::test
