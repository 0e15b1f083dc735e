#pragma once

#include "core/providers/providers.h"

namespace kestrine {

// How often the learner chose a tab that was already shown: a tab's page listens to its own
// branch's counter (for example to scroll back to the top). Starts at 0 and only grows.
class DoubleTapTabCounter final : public Notifier<int> {
public:
    int build() override { return 0; }
    void bump() { setState(state() + 1); }
};

// Its provider, one counter per branch, is doubleTapTabSignalProvider in
// core/navigation/navigation_providers.h.

} // namespace kestrine
