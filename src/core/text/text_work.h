#pragma once

#include "core/text/stop_flag.h"

#include <cstddef>
#include <exception>

namespace kestrine {

// The work of a routine that reads outside input (the code highlighter, the reader of a page's
// declared entities, the markdown writer of pages), counted in steps: a character looked at, a node
// or a mark gone over. Such work grows at most linearly with the input, and the count lets a test or
// a fuzz target hold it to that without a clock.
//
// It also carries the stop asked of the work, when there is one (an import the learner stopped):
// every kStepsPerCheck steps it is read, and once it is set the work ends by throwing
// TextWork::Stopped, however far into its input.
class TextWork final {
public:
    static constexpr size_t kStepsPerCheck = size_t(1) << 16;

    class Stopped final : public std::exception {
    public:
        const char* what() const noexcept override;
    };

    TextWork() = default;
    explicit TextWork(const StopFlag* stop)
        : _stop(stop)
    {
    }

    void step(size_t steps = 1)
    {
        _steps += steps;
        if (_steps >= _nextCheck) {
            check();
        }
    }

    size_t steps() const { return _steps; }

private:
    void check();

    const StopFlag* _stop = nullptr;
    size_t _steps = 0;
    size_t _nextCheck = kStepsPerCheck;
};

} // namespace kestrine
