#pragma once

#include "core/navigation/double_tap_tab_signal.h"
#include "core/providers/providers.h"

#include <memory>

namespace kestrine {

// One counter per branch index of the tab shell, kept for the rest of the run once created.
inline const NotifierProviderFamily<int, DoubleTapTabCounter> doubleTapTabSignalProvider(
    [](const int&) { return std::make_unique<DoubleTapTabCounter>(); });

} // namespace kestrine
