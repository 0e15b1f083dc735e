#pragma once

#include <QObject>

class QSocketNotifier;

namespace kestrine::runner {

class QtWindowSystem;

// Turns a polite request to end the program from outside (SIGTERM from the end of a desktop
// session, `kill` or a service manager; SIGINT from Ctrl+C in the terminal it runs in) into a
// signal on the UI thread, so the program can close its window as the user would and the library
// ends its work as on any close. The same signal a second time ends the program at once. One
// instance per process; it restores the default handlers when it goes.
class TerminationRequests final : public QObject {
    Q_OBJECT
public:
    explicit TerminationRequests(QObject* parent = nullptr);
    ~TerminationRequests() override;
    Q_DISABLE_COPY_MOVE(TerminationRequests)

Q_SIGNALS:
    void requested();

private:
    void readRequests();

    QSocketNotifier* _notifier = nullptr;
};

// A request to end from outside closes the main window (the first one `windows` shows) as the user
// would, except that nobody is there to answer a question: the library keeps what it could not save
// for the next run. Before the window shows there is nothing to close, and the program just ends.
void closeMainWindowOnRequest(TerminationRequests& requests, QtWindowSystem& windows);

} // namespace kestrine::runner
