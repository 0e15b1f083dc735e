#pragma once

#include "core/async/async_value.h"

#include <QtGlobal>

#include <optional>

namespace kestrine {

// Whether a value that a reloading provider kept may stay on screen. A provider of account data is
// rebuilt when another learner signs in, and while it loads it still holds the previous learner's
// value: a screen shows a kept value only when it saw that value settle under the account that is
// current now. One per section of a screen.
class SettledAccount final {
public:
    // Call with each state about to be shown and the current account; true when its value may be
    // shown (a settled value, or a kept one of this account while it loads again).
    template <class T> bool mayShowValue(const AsyncValue<T>& state, qint64 account)
    {
        if (!state.isLoading()) {
            _account = account;
            return state.hasValue();
        }
        return state.hasValue() && _account == account;
    }

private:
    std::optional<qint64> _account;
};

} // namespace kestrine
