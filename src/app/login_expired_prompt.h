#pragma once

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace kestrine {

class Clock;
class LoginPrompt;
class VellumixApp;

// The login-expired prompt of the root view: installed as the application-wide prompt hook while
// the view exists. One prompt at a time: triggers while one is pending or open are ignored. It
// waits while the start-up update check runs, so the two dialogs are never on screen together.
class LoginExpiredPrompt final : public QObject {
    Q_OBJECT
public:
    static const QString kTitle;
    static const QString kMessage;
    static const QString kLocalModeLabel;
    static const QString kLoginLabel;
    static const QString kLoginLocation;

    // `startupCheckRunning` tells whether the start-up update check is running now.
    LoginExpiredPrompt(VellumixApp& app, std::function<bool()> startupCheckRunning);
    // Removes the hook.
    ~LoginExpiredPrompt() override;
    Q_DISABLE_COPY_MOVE(LoginExpiredPrompt)

    // A prompt is pending or open.
    bool isShowing() const { return _showing; }

private:
    void onTrigger();
    QCoro::Task<> show();

    VellumixApp& _app;
    std::function<bool()> _startupCheckRunning;
    std::shared_ptr<Clock> _clock;
    std::shared_ptr<LoginPrompt> _hook;
    bool _showing = false;
};

} // namespace kestrine
