// How long the program takes to start: from process start until the shell has painted its first
// page for the local learner (the line of the "kestrine.startup" logging category), against a bare
// Qt window of the same size until its first paint. Both run offscreen with a temporary home, one
// after the other, `--runs` times each after one unmeasured start of each (the program's first
// start creates its storage root and database). Each run is ended (SIGTERM) once its line appeared
// and the process has then been left alone for `--settle-ms`, when its resident memory is read:
// what the program holds once it idles after its first page, against the bare window.
//
// The program's other start-up lines carry the steady clock, which this benchmark shares, so it
// also prints when each milestone came (medians), and the CPU time of both until their first frame
// (less disturbed by other work on the machine than the wall-clock time).
//
//   bench_startup [--runs 15] [--settle-ms 1000] [--program PATH] [--window PATH]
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
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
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
    std::vector<double> cpuMs;
    std::vector<double> rssMb;
    std::vector<double> anonymousMb;
    // Each milestone of the start-up category: milliseconds after the process start, one per run.
    std::map<QString, std::vector<double>> milestones;
};

struct OneStart {
    double ms = 0;
    double cpuMs = 0;
    double rssMb = 0;
    double anonymousMb = 0;
    std::vector<std::pair<QString, double>> milestones;
};

double steadyClockMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The CPU time of the process's threads so far, from the scheduler's own accounts (nanoseconds,
// where the process's own figure counts in ticks of 10 ms).
double cpuMsOf(qint64 pid)
{
    double ns = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (file.open(QIODevice::ReadOnly)) {
            ns += file.readAll().split(' ').value(0).toDouble();
        }
    }
    return ns / 1e6;
}

// A "VmRSS:"-style line of /proc/<pid>/status, in MB.
double statusMb(const QByteArray& status, const QByteArray& key)
{
    for (const QByteArray& line : status.split('\n')) {
        if (line.startsWith(key)) {
            return line.mid(key.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
    }
    return 0;
}

// "<milestone> +12.3 ms (clock 81234.567 ms)" lines of the start-up category.
std::vector<std::pair<QString, double>> milestonesIn(const QByteArray& log, double startClockMs)
{
    static const QRegularExpression line(
        QStringLiteral(R"(kestrine\.startup: (.+?)(?: \+[0-9.]+ ms)? \(clock ([0-9.]+) ms\))"));
    std::vector<std::pair<QString, double>> found;
    for (const QByteArray& text : log.split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(text));
        if (match.hasMatch()) {
            const QString name = match.captured(1);
            if (std::none_of(found.begin(), found.end(), [&](const auto& seen) { return seen.first == name; })) {
                found.emplace_back(name, match.captured(2).toDouble() - startClockMs);
            }
        }
    }
    return found;
}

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

// Milliseconds from the start of the process until `readyLine` appeared on its standard error, with
// its CPU time then and its memory once settled; nothing when the line did not come within the time
// limit or the process ended first.
std::optional<OneStart> timeOneStart(const Subject& subject, const QProcessEnvironment& environment, int settleMs)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    QByteArray log;
    std::optional<OneStart> result;
    QElapsedTimer timer;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::readyReadStandardError, &loop, [&]() {
        log += process.readAllStandardError();
        if (!result && log.contains(subject.readyLine)) {
            result = OneStart { double(timer.nsecsElapsed()) / 1e6, cpuMsOf(process.processId()), 0, 0, {} };
            loop.quit();
        }
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
    const double startClockMs = steadyClockMs();
    timer.start();
    process.start(subject.program, {});
    loop.exec();
    if (!result) {
        std::fprintf(
            stderr, "%s did not report its first frame; its output:\n%s\n", qPrintable(subject.name), log.constData());
    } else {
        QEventLoop settling;
        QTimer::singleShot(settleMs, &settling, &QEventLoop::quit);
        settling.exec();
        QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
        if (status.open(QIODevice::ReadOnly)) {
            const QByteArray text = status.readAll();
            result->rssMb = statusMb(text, "VmRSS:");
            result->anonymousMb = statusMb(text, "RssAnon:");
        }
        log += process.readAllStandardError();
        result->milestones = milestonesIn(log, startClockMs);
    }
    // Ended as a desktop session ends it, so the next start finds its database closed cleanly.
    process.terminate();
    if (!process.waitForFinished(10'000)) {
        process.kill();
        process.waitForFinished();
    }
    return result;
}

void printMilestones(const Subject& subject)
{
    if (subject.milestones.empty()) {
        return;
    }
    std::vector<std::pair<double, QString>> order;
    for (const auto& [name, offsets] : subject.milestones) {
        order.emplace_back(median(offsets), name);
    }
    std::sort(order.begin(), order.end());
    std::printf("  %s milestones (median ms after the process start, and the step from the one before):\n",
        qPrintable(subject.name));
    double previous = 0;
    for (const auto& [at, name] : order) {
        std::printf("    %-46s %7.1f  (+%.1f)\n", qPrintable(name), at, at - previous);
        previous = at;
    }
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
    const QCommandLineOption settleOption(QStringLiteral("settle-ms"),
        QStringLiteral("How long each process is left alone after its first frame before its memory is read."),
        QStringLiteral("ms"), QStringLiteral("1000"));
    parser.addOptions({ runsOption, settleOption, programOption, windowOption });
    parser.process(app);
    const int runs = std::max(1, parser.value(runsOption).toInt());
    const int settleMs = std::max(0, parser.value(settleOption).toInt());

    std::vector<Subject> subjects {
        { .name = QStringLiteral("kestrine"),
            .program = QDir::cleanPath(parser.value(programOption)),
            .readyLine = QByteArrayLiteral("first page painted for the local learner") },
        { .name = QStringLiteral("bare window"),
            .program = QDir::cleanPath(parser.value(windowOption)),
            .readyLine = QByteArrayLiteral("bare window: first frame painted") },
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
        "Start-up until the first painted frame, offscreen, %s build, %d runs each, memory read %d ms after it\n",
        KESTRINE_BENCH_BUILD_TYPE, runs, settleMs);
    // One unmeasured start each, then the measured ones taking turns, so a slower moment of the
    // machine costs both alike.
    for (int run = -1; run < runs; ++run) {
        for (size_t i = 0; i < subjects.size(); ++i) {
            const std::optional<OneStart> start = timeOneStart(subjects[i], environments[i], settleMs);
            if (!start) {
                return 1;
            }
            Subject& subject = subjects[i];
            if (run < 0) {
                std::printf("  %-12s first start %.1f ms (not counted)\n", qPrintable(subject.name), start->ms);
                continue;
            }
            subject.ms.push_back(start->ms);
            subject.cpuMs.push_back(start->cpuMs);
            subject.rssMb.push_back(start->rssMb);
            subject.anonymousMb.push_back(start->anonymousMb);
            for (const auto& [name, at] : start->milestones) {
                subject.milestones[name].push_back(at);
            }
        }
    }
    for (const Subject& subject : subjects) {
        const auto [low, high] = std::minmax_element(subject.ms.begin(), subject.ms.end());
        std::printf("  %-12s median %.1f ms (fastest %.1f, slowest %.1f); CPU %.1f ms; resident %.1f MB (%.1f MB "
                    "anonymous)\n",
            qPrintable(subject.name), median(subject.ms), *low, *high, median(subject.cpuMs), median(subject.rssMb),
            median(subject.anonymousMb));
    }
    printMilestones(subjects[0]);
    std::printf("cpu kestrine / bare window = %.2f\n", median(subjects[0].cpuMs) / median(subjects[1].cpuMs));
    std::printf("kestrine / bare window = %.2f (goal: below 3)\n", median(subjects[0].ms) / median(subjects[1].ms));
    std::printf(
        "rss kestrine / bare window = %.2f (goal: below 2.5)\n", median(subjects[0].rssMb) / median(subjects[1].rssMb));
    return 0;
}
