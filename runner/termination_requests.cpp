/*
 * Carries a termination signal from the handler to the UI thread through a pipe. The handler
 * writes one byte, the notifier wakes on the read end, and `readRequests` turns what it drains
 * into `requested`. The pipe is process-wide, so only the instance that opened it has a notifier
 * and undoes the setup.
 */
#include "termination_requests.h"

#include "platform/ending_without_asking.h"
#include "qt_window_system.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace kestrine::runner {

namespace {

// The handler may only write to a pipe; the UI thread reads the other end.
int g_terminationPipe[2] = { -1, -1 };

constexpr int kTerminationSignals[] = { SIGTERM, SIGINT };

extern "C" void onTerminationSignal(int)
{
    // The interrupted code may be about to read errno, which `write` can change.
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_terminationPipe[1], &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationRequests::TerminationRequests(QObject* parent)
    : QObject(parent)
{
    // With the pipe already open, or not to be had, this instance stays inert: `_notifier` remains
    // null and the destructor leaves the handlers alone.
    if (g_terminationPipe[0] >= 0 || ::pipe2(g_terminationPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    _notifier = new QSocketNotifier(g_terminationPipe[0], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &TerminationRequests::readRequests);
    struct sigaction action { };
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Once asked, the default action is back: a second request ends a program whose close hangs.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : kTerminationSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}

TerminationRequests::~TerminationRequests()
{
    if (!_notifier) {
        return;
    }
    // Handlers go first, so that no signal writes to a closed descriptor; the notifier goes before
    // the descriptor it watches.
    for (const int signal : kTerminationSignals) {
        std::signal(signal, SIG_DFL);
    }
    delete _notifier;
    ::close(g_terminationPipe[0]);
    ::close(g_terminationPipe[1]);
    g_terminationPipe[0] = g_terminationPipe[1] = -1;
}

void TerminationRequests::readRequests()
{
    char buffer[16];
    bool any = false;
    // The read end is non-blocking, so the loop stops once the pipe is empty. SIGTERM and SIGINT
    // arriving together leave two bytes but emit one request.
    while (::read(g_terminationPipe[0], buffer, sizeof buffer) > 0) {
        any = true;
    }
    if (any) {
        Q_EMIT requested();
    }
}

void closeMainWindowOnRequest(TerminationRequests& requests, QtWindowSystem& windows)
{
    // Shared by both lambdas; the QPointer turns null when the widget is destroyed, so a dead
    // window is never closed.
    auto mainWindow = std::make_shared<QPointer<QWidget>>();
    QObject::connect(&windows, &QtWindowSystem::windowShown, &requests, [mainWindow](QWidget* window) {
        if (!*mainWindow) {
            *mainWindow = window;
        }
    });
    QObject::connect(&requests, &TerminationRequests::requested, &windows, [mainWindow]() {
        if (*mainWindow) {
            platform::markEndingWithoutAsking();
            (*mainWindow)->close();
        } else {
            QCoreApplication::exit(0);
        }
    });
}

} // namespace kestrine::runner
