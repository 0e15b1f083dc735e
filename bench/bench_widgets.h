#pragma once

#include "features/auth/auth_providers.h"

#include <QEvent>
#include <QObject>

namespace kestrine::bench {

// The local learner's session, settled at once.
class LocalBenchSession final : public SessionController {
public:
    QCoro::Task<SessionSnapshot> build() override { co_return SessionSnapshot::local(); }
};

// Counts the paints of the widgets it filters.
class PaintCounter final : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

} // namespace kestrine::bench
