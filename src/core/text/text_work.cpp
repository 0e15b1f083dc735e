#include "core/text/text_work.h"

namespace kestrine {

void TextWork::check()
{
    _nextCheck = _steps + kStepsPerCheck;
    if (_stop && _stop->load(std::memory_order_relaxed)) {
        throw Stopped();
    }
}

const char* TextWork::Stopped::what() const noexcept
{
    return "the work was stopped";
}

} // namespace kestrine
