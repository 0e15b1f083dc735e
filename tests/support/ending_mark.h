#pragma once

#include "platform/ending_without_asking.h"

#include <QCoreApplication>
#include <QVariant>

namespace kestrine::test {

// Takes the application's mark of an end nobody answers away when the test ends, however it ends,
// so that the next test's closes ask as usual.
struct EndingMarkCleared final {
    EndingMarkCleared() = default;
    EndingMarkCleared(const EndingMarkCleared&) = delete;
    EndingMarkCleared& operator=(const EndingMarkCleared&) = delete;
    ~EndingMarkCleared() { clear(); }
    static void clear() { qApp->setProperty(platform::kEndingWithoutAskingProperty, QVariant()); }
};

} // namespace kestrine::test
