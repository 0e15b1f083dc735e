/*
 * A scripted network state for tests: check() counts the call, then throws, returns current, or
 * waits for answer(), in that order of preference, while change() reports a later state without a
 * check.
 */
#pragma once

#include "platform/connectivity.h"
#include "support/fake_file_explorer.h"

#include <QStringList>

#include <qcoro/qcorosignal.h>

#include <optional>
#include <stdexcept>

namespace kestrine::test {

// Connectivity that answers what the test says: a list at once, a failure, or nothing until
// answer() is called.
class FakeConnectivity final : public platform::Connectivity {
    Q_OBJECT
public:
    // Unset makes check() wait; an empty list is an answer like any other.
    std::optional<QList<platform::ConnectivityResult>> current;
    bool fails = false;
    int checks = 0;

    QCoro::Task<QList<platform::ConnectivityResult>> check() override
    {
        ++checks;
        if (fails) {
            throw std::runtime_error("connectivity unavailable");
        }
        if (current) {
            co_return *current;
        }
        // Signals are not stored, so an answer() sent before this wait is lost.
        const QList<platform::ConnectivityResult> answered = co_await qCoro(this, &FakeConnectivity::answered);
        co_return answered;
    }
    void answer(const QList<platform::ConnectivityResult>& results) { Q_EMIT answered(results); }
    void change(const QList<platform::ConnectivityResult>& results) { Q_EMIT changed(results); }

Q_SIGNALS:
    void answered(const QList<platform::ConnectivityResult>& results);
};

} // namespace kestrine::test
