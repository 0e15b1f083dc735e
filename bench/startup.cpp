// How long the program takes to start: from process start until the shell has painted its first
// page for the local learner (the line of the "kestrine.startup" logging category), against a bare
// Qt window of the same size until its first paint. Both run offscreen with a temporary home, one
// after the other, `--runs` times each after one unmeasured start of each (the program's first
// start creates its storage root and database). Each run is ended (SIGTERM) once its line appeared.
//
//   bench_startup [--runs 15] [--program PATH] [--window PATH]
//
// The program defaults to the vellumix_app of the same build, the window to bench_startup_window
// beside this benchmark.
#include "bench_stats.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

using kestrine::bench::median;

namespace {

constexpr int kTimeoutMs = 60'000;

struct Subject {
    QString name;
    QString program;
    QByteArray readyLine;
    std::vector<double> ms;
};

// A home of its own, offscreen, the start-up line on, and the service at a closed loopback port. The
// session bus is an address where nothing listens: the secure store fails at once, as on a machine
// without a Secret Service, and never reads the user's own keyring (whose saved session would show
// a signed-in member instead of the local learner).
QProcessEnvironment isolatedEnvironment(const QString& base)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_MESSAGE_PATTERN",
             "QT_LOGGING_CONF", "KESTRINE_API_BASE_URL" }) {
        environment.remove(QString::fromLatin1(name));
    }
    const QDir root(base);
    const auto folder = [&root](const char* name) {
        root.mkpath(QString::fromLatin1(name));
        return root.filePath(QString::fromLatin1(name));
    };
    environment.insert(QStringLiteral("HOME"), folder("home"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder("config"));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder("data"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), folder("cache"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), folder("state"));
    const QString runtime = folder("runtime");
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
        QStringLiteral("unix:path=") + root.filePath(QStringLiteral("no-bus")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*.debug=false;kestrine.startup.debug=true"));
    environment.insert(QStringLiteral("KESTRINE_API_BASE_URL"), QStringLiteral("http://127.0.0.1:9/api"));
    return environment;
}

// Milliseconds from the start of the process until `readyLine` appeared on its standard error;
// nothing when it did not within the time limit or the process ended first.
std::optional<double> timeOneStart(const Subject& subject, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    QByteArray log;
    std::optional<double> elapsed;
    QElapsedTimer timer;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop, [&]() {
        log += process.readAllStandardError();
        if (!elapsed && log.contains(subject.readyLine)) {
            elapsed = double(timer.nsecsElapsed()) / 1e6;
            loop.quit();
        }
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
    timer.start();
    process.start(subject.program, {});
    loop.exec();
    if (!elapsed) {
        std::fprintf(
            stderr, "%s did not report its first frame; its output:\n%s\n", qPrintable(subject.name), log.constData());
    }
    // Ended as a desktop session ends it, so the next start finds its database closed cleanly.
    process.terminate();
    if (!process.waitForFinished(10'000)) {
        process.kill();
        process.waitForFinished();
    }
    return elapsed;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Start-up time of the program against a bare Qt window."));
    parser.addHelpOption();
    const QString here = QCoreApplication::applicationDirPath();
    const QCommandLineOption runsOption(
        QStringLiteral("runs"), QStringLiteral("Measured starts of each."), QStringLiteral("n"), QStringLiteral("15"));
    const QCommandLineOption programOption(QStringLiteral("program"), QStringLiteral("The program to start."),
        QStringLiteral("path"), QDir(here).filePath(QStringLiteral("../bin/vellumix_app")));
    const QCommandLineOption windowOption(QStringLiteral("window"), QStringLiteral("The bare window to compare with."),
        QStringLiteral("path"), QDir(here).filePath(QStringLiteral("bench_startup_window")));
    parser.addOptions({ runsOption, programOption, windowOption });
    parser.process(app);
    const int runs = std::max(1, parser.value(runsOption).toInt());

    std::vector<Subject> subjects {
        { QStringLiteral("kestrine"), QDir::cleanPath(parser.value(programOption)),
            QByteArrayLiteral("first page painted for the local learner"), {} },
        { QStringLiteral("bare window"), QDir::cleanPath(parser.value(windowOption)),
            QByteArrayLiteral("bare window: first frame painted"), {} },
    };
    QTemporaryDir base;
    std::vector<QProcessEnvironment> environments;
    for (size_t i = 0; i < subjects.size(); ++i) {
        if (!QFile::exists(subjects[i].program)) {
            std::fprintf(stderr, "%s is not built\n", qPrintable(subjects[i].program));
            return 1;
        }
        environments.push_back(isolatedEnvironment(base.filePath(QString::number(i))));
    }

    std::printf(
        "Start-up until the first painted frame, offscreen, %s build, %d runs each\n", KESTRINE_BENCH_BUILD_TYPE, runs);
    // One unmeasured start each, then the measured ones taking turns, so a slower moment of the
    // machine costs both alike.
    for (int run = -1; run < runs; ++run) {
        for (size_t i = 0; i < subjects.size(); ++i) {
            const std::optional<double> ms = timeOneStart(subjects[i], environments[i]);
            if (!ms) {
                return 1;
            }
            if (run < 0) {
                std::printf("  %-12s first start %.1f ms (not counted)\n", qPrintable(subjects[i].name), *ms);
            } else {
                subjects[i].ms.push_back(*ms);
            }
        }
    }
    for (const Subject& subject : subjects) {
        const auto [low, high] = std::minmax_element(subject.ms.begin(), subject.ms.end());
        std::printf("  %-12s median %.1f ms (fastest %.1f, slowest %.1f)\n", qPrintable(subject.name),
            median(subject.ms), *low, *high);
    }
    std::printf("kestrine / bare window = %.2f (goal: below 3)\n", median(subjects[0].ms) / median(subjects[1].ms));
    return 0;
}
