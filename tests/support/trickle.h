#pragma once

#include "support/fake_clock.h"
#include "support/service_stub.h"
#include "support/wait.h"

#include <chrono>

namespace kestrine::test {

// Lets one more piece of `stream` go, waits until the server has sent it and a timer of `clock` falls
// due exactly `silence` from now (the receive limit, started afresh by a piece), then moves the clock
// on by `step`. With `step` shorter than `silence`, a body that trickles in like this never trips the
// limit between two of its pieces: only a limit on the whole transfer can end it. False when the
// piece or the timer never came.
inline bool trickle(StubStream& stream, FakeClock& clock, std::chrono::milliseconds silence,
    std::chrono::milliseconds step, size_t bytes = 1024)
{
    const size_t before = stream.sent();
    stream.allow(bytes);
    if (!waitUntil([&] { return stream.sent() >= before + bytes && clock.hasTimerDueIn(silence); })) {
        return false;
    }
    clock.advance(step);
    return true;
}

} // namespace kestrine::test
