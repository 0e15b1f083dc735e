#pragma once

// What the screenshot tools share: a home of their own, the local learner and a plain wait.
#include "features/auth/auth_providers.h"

#include <QByteArray>
#include <QEventLoop>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

namespace kestrine::tools {

// Points the home and the XDG folders at `home`, so that a tool reads and writes nothing of the real
// user's settings, data or cache. Call it before the application object exists.
inline void useHome(const QString& home)
{
    const QByteArray path = home.toLocal8Bit();
    qputenv("HOME", path);
    qputenv("XDG_CONFIG_HOME", path + "/.config");
    qputenv("XDG_DATA_HOME", path + "/.local/share");
    qputenv("XDG_CACHE_HOME", path + "/.cache");
    qputenv("XDG_DOCUMENTS_DIR", path + "/Documents");
}

// A temporary home for the tool's run, removed when it ends.
class TemporaryHome final {
public:
    TemporaryHome() { useHome(_folder.path()); }
    Q_DISABLE_COPY_MOVE(TemporaryHome)

private:
    QTemporaryDir _folder;
};

// The local learner, at once: a tool signs nobody in.
class LocalToolSession final : public SessionController {
public:
    QCoro::Task<SessionSnapshot> build() override { co_return SessionSnapshot::local(); }
};

// Runs the event loop for `rounds` turns of 50 ms, so loads and layouts the tool started can land.
inline void spinEventLoop(int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        QEventLoop loop;
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

} // namespace kestrine::tools
