/*
 * Leaves the polling to Qt Test, which processes events between checks.
 */
#include "support/wait.h"

#include <QTest>

namespace kestrine::test {

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace kestrine::test
