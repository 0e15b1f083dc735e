/*
 * Turns a set stop flag into an exception that ends the work.
 */
#include "core/text/text_work.h"

namespace kestrine {

void TextWork::check()
{
    // Counted from _steps, so one large step checks only once.
    _nextCheck = _steps + kStepsPerCheck;
    if (_stop && _stop->isSet()) {
        throw Stopped();
    }
}

const char* TextWork::Stopped::what() const noexcept
{
    return "the work was stopped";
}

} // namespace kestrine
