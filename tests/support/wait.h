#pragma once

#include <functional>

namespace kestrine::test {

// Runs the event loop until `condition` holds, for at most `timeoutMs`; true when it held.
// The limit only bounds a failing test: a busy machine may need many seconds for what is instant alone.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 20000);

} // namespace kestrine::test
