#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The built program beside the tests' folder; the tests do not build it themselves.
QString programPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/vellumix_app"));
}

struct ProgramRun {
    int exitCode = -1;
    QByteArray output;
};

ProgramRun runProgram(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KESTRINE_RUNNER_CLOSE_WHEN_SHOWN"), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(program, arguments);
    if (!process.waitForStarted() || (finished.isEmpty() && !finished.wait(60000))) {
        process.kill();
        return {};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2, process.readAllStandardOutput()};
}

// The program's report of what the library was started with, the one line after the prefix.
QByteArray reportedArguments(const QByteArray& output)
{
    const QByteArray prefix = QByteArrayLiteral("entry arguments: ");
    for (const QByteArray& line : output.split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size());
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
    const ProgramRun run = runProgram(program, {QStringLiteral("--foo"), QStringLiteral("a b")});
    EXPECT_EQ(run.exitCode, 0);
    // The program path is not among them, and an argument with a space stays one argument.
    EXPECT_EQ(reportedArguments(run.output), QByteArrayLiteral(R"(["--foo","a b"])"));

    // The same program in a folder without "data" beside it.
    QTemporaryDir alone;
    const QString copy = alone.filePath(QStringLiteral("vellumix_app"));
    ASSERT_TRUE(QFile::copy(program, copy));
    const ProgramRun withoutLibrary = runProgram(copy, {});
    EXPECT_EQ(withoutLibrary.exitCode, 1);
    EXPECT_EQ(reportedArguments(withoutLibrary.output), QByteArray()) << "the window never showed";
}

TEST(Program, HandsTheLibraryUnicodeAndEmptyArguments)
{
    const QString program = programPath();
    if (!QFile::exists(program)) {
        GTEST_SKIP() << "vellumix_app is not built";
    }
    const ProgramRun run = runProgram(program, {QStringLiteral("澄笺"), QString(), QStringLiteral("c")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(reportedArguments(run.output)), QStringLiteral(R"(["澄笺","","c"])"));
}

} // namespace
