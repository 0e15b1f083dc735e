#pragma once

#include "core/async/clock.h"
#include "core/providers/providers.h"

namespace kestrine {

// The clock every delay and timeout reads; tests override it with a FakeClock.
inline const Provider<std::shared_ptr<Clock>> clockProvider(
    [](Ref&) -> std::shared_ptr<Clock> { return std::make_shared<SystemClock>(); });

} // namespace kestrine
