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

// One counter per branch index of the tab shell, kept for the rest of the run once created.
inline const NotifierProviderFamily<int, DoubleTapTabCounter> doubleTapTabSignalProvider(
    [](const int&) { return std::make_unique<DoubleTapTabCounter>(); });

} // namespace kestrine
