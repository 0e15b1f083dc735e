#pragma once

// An end of the program that nobody is there to answer: the desktop session ending, or a request
// from outside (SIGTERM from the session, `kill`, a service manager). Whoever learns of it first
// marks the application object, the runner before it closes the main window for such a request, the
// library when the session manager asks it to keep its data; a close then asks no question, and
// what could not be saved is kept for the next run instead. Header-only: the runner and the library
// read the same mark.

#include <QCoreApplication>
#include <QVariant>

namespace kestrine::platform {

inline constexpr char kEndingWithoutAskingProperty[] = "kestrineEndingWithoutAsking";

inline void markEndingWithoutAsking()
{
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->setProperty(kEndingWithoutAskingProperty, true);
    }
}

inline bool isEndingWithoutAsking()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && application->property(kEndingWithoutAskingProperty).toBool();
}

} // namespace kestrine::platform
