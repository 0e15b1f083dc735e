#pragma once

#include <atomic>

namespace kestrine {

// A stop asked of long work from any thread (a learner stopping an import, the program's end). The
// work reads it as it goes: TextWork at each of its checks, an import before each of its steps; once
// it is set the work ends, however far into its input.
class StopFlag {
public:
    StopFlag() = default;
    StopFlag(const StopFlag&) = delete;
    StopFlag& operator=(const StopFlag&) = delete;
    virtual ~StopFlag() = default;

    void set() { _set.store(true, std::memory_order_relaxed); }
    // Whether the stop was asked. A flag that follows the work may answer from how often it was
    // asked (a test's, which stops the work once it has gone some way into a page).
    virtual bool isSet() const { return _set.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> _set = false;
};

} // namespace kestrine
