#pragma once

#include <QLoggingCategory>
#include <QObject>

namespace kestrine {

class VellumixApp;

// Start-up milestones (platform/startup_marks.h), at debug level and off by default. Enable them
// with QT_LOGGING_RULES="kestrine.startup.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcStartup)

// Reports once, in the start-up category, when the shell has painted its first page for the local
// learner: the moment a learner can start working, which the start-up benchmark waits for. With
// the category's debug output off nothing is watched at all.
class StartupSignal final : public QObject {
    Q_OBJECT
public:
    // The text of the report.
    static const char* const kFirstPagePainted;

    // Starts watching `app` when the category's debug output is on; otherwise does nothing.
    static void watch(VellumixApp& app);

private:
    explicit StartupSignal(VellumixApp& app);
    Q_DISABLE_COPY_MOVE(StartupSignal)

    bool localLearnerSeesTheShell() const;
    void check();
    void report();

    VellumixApp& _app;
    bool _waitingForFrame = false;
};

} // namespace kestrine
