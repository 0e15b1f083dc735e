#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

// The built program beside the tests' folder; the tests do not build it themselves.
QString programPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/vellumix_app"));
}

const QByteArray kFirstPageLine = QByteArrayLiteral("kestrine.startup: first page painted for the local learner");
const QByteArray kArgumentsPrefix = QByteArrayLiteral("kestrine.runner.engine: entry arguments: ");

// The stand-in for a resolver that never answers (preload/held_lookup.cpp), beside the tests.
QString heldLookupPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("held_lookup.so"));
}

struct ProgramRun {
    int exitCode = -1;
    bool pageShown = false;
    bool askedToEnd = false;
    QByteArray log;
    // The files the process had mapped when its first page was painted.
    QByteArray maps;
};

// Runs the program offscreen with its start-up and engine diagnostics on. Once the first page is
// painted (and every line of `endAfter` written), the program is asked to end from outside
// (SIGTERM), which closes its window as the user would; a program that cannot start ends by itself.
// One still running a minute later is killed.
ProgramRun runProgram(const QString& program, const QStringList& arguments,
    const QProcessEnvironment& extra = QProcessEnvironment(), const QList<QByteArray>& endAfter = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"),
        QStringLiteral("*.debug=false;kestrine.startup.debug=true;kestrine.runner.engine.debug=true"));
    environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"), QStringLiteral("%{category}: %{message}"));
    // A closed loopback port: the program never reaches the network.
    environment.insert(QStringLiteral("KESTRINE_API_BASE_URL"), QStringLiteral("http://127.0.0.1:9/api"));
    environment.insert(extra);
    process.setProcessEnvironment(environment);

    ProgramRun run;
    QObject::connect(&process, &QProcess::readyReadStandardError, &process, [&process, &run, &endAfter]() {
        run.log += process.readAllStandardError();
        if (!run.pageShown && run.log.contains(kFirstPageLine)) {
            run.pageShown = true;
            QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
            if (maps.open(QIODevice::ReadOnly)) {
                run.maps = maps.readAll();
            }
        }
        const bool ready = std::all_of(
            endAfter.begin(), endAfter.end(), [&run](const QByteArray& line) { return run.log.contains(line); });
        if (run.pageShown && ready && !run.askedToEnd) {
            run.askedToEnd = true;
            process.terminate();
        }
    });
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, arguments);
    if (!process.waitForStarted() || (finished.isEmpty() && !finished.wait(60000))) {
        process.kill();
        process.waitForFinished();
        run.exitCode = -1;
        return run;
    }
    run.log += process.readAllStandardError();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    return run;
}

// What the library was started with: the JSON array after the prefix.
QByteArray reportedArguments(const QByteArray& log)
{
    for (const QByteArray& line : log.split('\n')) {
        if (line.startsWith(kArgumentsPrefix)) {
            return line.mid(kArgumentsPrefix.size());
        }
    }
    return {};
}

TEST(Program, ExitsWithZeroAfterItsWindowClosesAndOneWithoutItsLibrary)
{
    const QString program = programPath();
    if (!QFile::exists(program)) {
        GTEST_SKIP() << "vellumix_app is not built";
    }
    const ProgramRun run = runProgram(program, { QStringLiteral("--foo"), QStringLiteral("a b") });
    EXPECT_TRUE(run.pageShown) << run.log.constData();
    EXPECT_EQ(run.exitCode, 0) << run.log.constData();
    // The program path is not among them, and an argument with a space stays one argument.
    EXPECT_EQ(reportedArguments(run.log), QByteArrayLiteral(R"(["--foo","a b"])"));

    // The same program in a folder without "data" beside it.
    QTemporaryDir alone;
    const QString copy = alone.filePath(QStringLiteral("vellumix_app"));
    ASSERT_TRUE(QFile::copy(program, copy));
    const ProgramRun withoutLibrary = runProgram(copy, {});
    EXPECT_EQ(withoutLibrary.exitCode, 1);
    EXPECT_FALSE(withoutLibrary.pageShown) << "the window never showed";
    EXPECT_EQ(reportedArguments(withoutLibrary.log), QByteArray()) << "the library never started";
}

// The browser engine, the formula engine and the PDF viewer, the zip and crypto libraries, and the
// libraries only they use, load when a page first needs them: none of them before the first page.
TEST(Program, LoadsNoModuleBeforeItsFirstPage)
{
    const QString program = programPath();
    if (!QFile::exists(program)) {
        GTEST_SKIP() << "vellumix_app is not built";
    }
    const ProgramRun run = runProgram(program, {});
    ASSERT_TRUE(run.pageShown) << run.log.constData();
    ASSERT_FALSE(run.maps.isEmpty());
    EXPECT_TRUE(run.maps.contains("/libapp.so"));
    for (const char* library : { "libkestrine_webview.so", "libkestrine_math.so", "libkestrine_pdf.so", "libQt6Qml.so",
             "libQt6Pdf.so", "libQt6PdfWidgets.so", "libQt6WebEngineCore.so", "libzip.so", "libcrypto.so" }) {
        EXPECT_FALSE(run.maps.contains(library)) << library;
    }
}

TEST(Program, HandsTheLibraryUnicodeAndEmptyArguments)
{
    const QString program = programPath();
    if (!QFile::exists(program)) {
        GTEST_SKIP() << "vellumix_app is not built";
    }
    const ProgramRun run = runProgram(program, { QStringLiteral("澄笺"), QString(), QStringLiteral("c") });
    EXPECT_EQ(run.exitCode, 0) << run.log.constData();
    EXPECT_EQ(QString::fromUtf8(reportedArguments(run.log)), QStringLiteral(R"(["澄笺","","c"])"));
}

// A name lookup that never ends (a resolver that does not answer: the start-up update check's and
// the service's host both held) does not keep the program once its window has closed: the process
// ends as after any other close, where Qt would join the thread blocked in the resolver.
TEST(Program, EndsWithoutWaitingForANameLookupThatNeverEnds)
{
    const QString program = programPath();
    if (!QFile::exists(program)) {
        GTEST_SKIP() << "vellumix_app is not built";
    }
    ASSERT_TRUE(QFile::exists(heldLookupPath()));
    QProcessEnvironment held;
    held.insert(QStringLiteral("LD_PRELOAD"), heldLookupPath());
    held.insert(QStringLiteral("KESTRINE_API_BASE_URL"), QStringLiteral("https://service.held.invalid/api"));
    const ProgramRun run = runProgram(program, {}, held, { QByteArrayLiteral("held lookup: service.held.invalid") });
    ASSERT_TRUE(run.askedToEnd) << "the program ended before its lookup was held:\n" << run.log.constData();
    EXPECT_EQ(run.exitCode, 0) << run.log.constData();
}

} // namespace
