// The encrypted-note format read and written by an independent implementation (Python's
// "cryptography" package), so a note locked here opens elsewhere and the other way round.
#include "features/notes/data/note_crypto.h"

#include "core/json/json.h"
#include "support/test_environment.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace kestrine;

namespace {

// Mixes three-byte and four-byte UTF-8 characters, a tab and a final line feed, so a wrong
// encoding or a changed line ending on either side shows up.
const QString kInteropText = QStringLiteral("# 互通测试\n第二行 with English, emoji 😀 and\ttabs.\n");
const QString kInteropPassword = QStringLiteral("互通 pass-123");

// ok holds just for a normal exit with code 0 within the time limit; errors carries standard error
// for the failure message.
struct PythonRun {
    bool ok = false;
    QString output;
    QString errors;
};

class NoteCryptoInteropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        _python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        if (_python.isEmpty()) {
            GTEST_SKIP() << "python3 is not installed (scripts/install-deps.sh installs it)";
        }
        QProcess probe;
        // Importing the module in a separate process first tells a missing package, which skips
        // the test, from a failure of the script, which must fail it.
        probe.start(
            _python, { QStringLiteral("-c"), QStringLiteral("import cryptography.hazmat.primitives.ciphers.aead") });
        if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
            GTEST_SKIP() << "the Python module \"cryptography\" is missing (Debian package python3-cryptography, "
                            "installed by scripts/install-deps.sh)";
        }
        _script = QCoreApplication::applicationDirPath() + QStringLiteral("/note_crypto_interop.py");
        // A missing script fails the test rather than skipping it: it is expected beside the test
        // program.
        ASSERT_TRUE(QFileInfo::exists(_script)) << _script.toStdString();
    }

    // The password goes through standard input, never the command line.
    PythonRun run(const char* mode, const QString& text, const QString& password) const
    {
        Json request = Json::object();
        request["mode"] = mode;
        request["password"] = json::str(password);
        request["text"] = json::str(text);
        QProcess process;
        process.start(_python, { _script });
        process.write(json::dump(request));
        // Signals the end of input; a script reading standard input to its end would otherwise
        // wait until the timeout.
        process.closeWriteChannel();
        PythonRun result;
        // The order matters: exit status and code mean something only once the process has
        // finished.
        result.ok
            = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        result.output = QString::fromUtf8(process.readAllStandardOutput());
        result.errors = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

private:
    QString _python;
    QString _script;
};

} // namespace

TEST_F(NoteCryptoInteropTest, PythonDecryptsWhatTheAppWrote)
{
    const QString envelope = test::await(NoteCrypto().encrypt(kInteropText, kInteropPassword));
    const PythonRun decrypted = run("decrypt", envelope, kInteropPassword);
    ASSERT_TRUE(decrypted.ok) << decrypted.errors.toStdString();
    EXPECT_EQ(decrypted.output, kInteropText);

    // And refuses it under another password: the tag really authenticates.
    EXPECT_FALSE(run("decrypt", envelope, QStringLiteral("wrong")).ok);
}

TEST_F(NoteCryptoInteropTest, AppDecryptsWhatPythonWrote)
{
    const PythonRun encrypted = run("encrypt", kInteropText, kInteropPassword);
    ASSERT_TRUE(encrypted.ok) << encrypted.errors.toStdString();
    // Needed before the round trip: decrypt returns plain text unchanged, so a script that merely
    // echoed the text would pass the next check.
    EXPECT_TRUE(NoteCrypto::isEnvelope(encrypted.output));
    EXPECT_EQ(test::await(NoteCrypto().decrypt(encrypted.output, kInteropPassword)), kInteropText);
}
