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

int runProgram(const QString& program, const QStringList& arguments)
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
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
}

TEST(Program, ExitsWithZeroAfterItsWindowClosesAndOneWithoutItsLibrary)
{
    const QString program = programPath();
    if (!QFile::exists(program)) {
        GTEST_SKIP() << "vellumix_app is not built";
    }
    EXPECT_EQ(runProgram(program, {QStringLiteral("--foo"), QStringLiteral("a b")}), 0);

    // The same program in a folder without "data" beside it.
    QTemporaryDir alone;
    const QString copy = alone.filePath(QStringLiteral("vellumix_app"));
    ASSERT_TRUE(QFile::copy(program, copy));
    EXPECT_EQ(runProgram(copy, {}), 1);
}

} // namespace
