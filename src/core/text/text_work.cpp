#include "core/text/text_work.h"

namespace kestrine {

namespace {

std::atomic<TextWork::CheckWatch> textWorkCheckWatch = nullptr;

} // namespace

void TextWork::watchChecks(CheckWatch watch)
{
    textWorkCheckWatch = watch;
}

void TextWork::check()
{
    _nextCheck = _steps + kStepsPerCheck;
    if (const CheckWatch watch = textWorkCheckWatch.load(std::memory_order_relaxed)) {
        watch(_steps);
    }
    if (_stop && _stop->load(std::memory_order_relaxed)) {
        throw Stopped();
    }
}

const char* TextWork::Stopped::what() const noexcept
{
    return "the work was stopped";
}

} // namespace kestrine
