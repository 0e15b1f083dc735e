#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace kestrine {

class Clock;
class VellumixApp;

// The start-up update check of the root view: after the first frame of the first page past the
// splash, once the root navigator exists and no login prompt is pending or open. Retries after the
// next frame while the navigator is missing and a second later while a prompt is pending or open;
// at most kMaxAttempts attempts, and the check itself runs at most once.
class StartupUpdateCheck final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxAttempts = 11;

    // `loginPromptShowing` tells whether a login prompt is pending or open now.
    StartupUpdateCheck(VellumixApp& app, std::function<bool()> loginPromptShowing);
    Q_DISABLE_COPY_MOVE(StartupUpdateCheck)

    // Schedules the first attempt after the first frame of the first page past the splash.
    void start();

    bool isRunning() const { return _running; }
    int attempts() const { return _attempts; }
    bool hasRun() const { return _hasRun; }

Q_SIGNALS:
    void finished();

private:
    void schedule(int retry);
    QCoro::Task<> attempt(int retry);

    VellumixApp& _app;
    std::function<bool()> _loginPromptShowing;
    std::shared_ptr<Clock> _clock;
    bool _running = false;
    bool _hasRun = false;
    int _attempts = 0;
};

} // namespace kestrine
