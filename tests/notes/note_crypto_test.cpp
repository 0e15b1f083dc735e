/*
 * Checks the envelope of a locked note, the errors of a failed decryption, and where keys are
 * derived and kept. An envelope has four lines: marker, salt, marker and a base64 body, in which
 * 28 bytes of nonce and tag come before the ciphertext. The later cases replace the worker that
 * derives keys and put a FakeClock in place of real time, so the hand-over from a slow worker to
 * the caller can be tested without waiting.
 */
#include "features/notes/data/note_crypto.h"

#include "core/async/clock.h"
#include "core/errors/app_failure.h"
#include "core/errors/error_text.h"
#include "support/fake_clock.h"
#include "support/test_environment.h"

#include <QCoreApplication>
#include <QPromise>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

using namespace kestrine;
using namespace std::chrono_literals;

namespace {

const QString kPassword = QStringLiteral("正确 horse");
// Sixteen bytes, the length encrypt picks itself. As it is fixed, repeated calls in one test with
// the same password can share a derived key.
const QByteArray kSalt = QByteArray("0123456789abcdef");

// Marker and salt lines stay as they were, so the same password still gives the same key and just
// the body differs. The envelope must have its four lines.
QString withBody(const QString& envelope, const QByteArray& body)
{
    QStringList lines = envelope.split(QLatin1Char('\n'));
    lines[3] = QString::fromLatin1(body.toBase64());
    return lines.join(QLatin1Char('\n'));
}

QByteArray bodyOf(const QString& envelope)
{
    return QByteArray::fromBase64(envelope.split(QLatin1Char('\n')).at(3).toLatin1());
}

// A worker that counts the derivations it starts and runs them on the thread pool.
NoteCrypto::DeriveWorker countingWorker(std::shared_ptr<int> started)
{
    // Counts on the calling thread, before the pool takes over. The counter is shared by pointer,
    // so copies of the worker add to the same number.
    return [started](QByteArray password, QByteArray salt) {
        ++*started;
        return QtConcurrent::run(&NoteCrypto::deriveKeyNow, password, salt);
    };
}

class NoteCryptoTest : public ::testing::Test {
protected:
    // Passing nullopt as salt lets encrypt make one; the default keeps it fixed.
    QString encrypt(const QString& text, const QString& password = kPassword, std::optional<QByteArray> salt = kSalt)
    {
        return test::await(crypto.encrypt(text, password, std::move(salt)));
    }

    QString decrypt(const QString& text, const QString& password = kPassword)
    {
        return test::await(crypto.decrypt(text, password));
    }

    // The text form of what decrypting `text` throws, or "" when it succeeds.
    QString decryptFailure(const QString& text, const QString& password = kPassword)
    {
        try {
            decrypt(text, password);
            return {};
        } catch (...) {
            return errorText(std::current_exception());
        }
    }

    // Built anew for each test, so it starts without keys from another one.
    NoteCrypto crypto;
};

} // namespace

TEST_F(NoteCryptoTest, EnvelopeLayoutAndRoundTrip)
{
    const QString text = QStringLiteral("# 学习笔记\nline two 😀\n");
    const QString envelope = encrypt(text, kPassword, std::nullopt);
    const QStringList lines = envelope.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("---encrypted---"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("salt:")));
    // "salt:" has 5 characters, and 16 bytes make six base64 groups of four, padding included: 24.
    EXPECT_EQ(lines[1].size(), 5 + 24);
    EXPECT_EQ(lines[2], QStringLiteral("---encrypted---"));
    // The ciphertext is as long as the UTF-8 text, so nonce and tag are the whole overhead.
    EXPECT_EQ(bodyOf(envelope).size(), 28 + text.toUtf8().size());
    EXPECT_TRUE(NoteCrypto::isEncrypted(envelope));
    EXPECT_EQ(NoteCrypto::extractSalt(envelope).size(), 16);
    EXPECT_EQ(decrypt(envelope), text);

    // A given salt is used as it is, whatever its length.
    for (const QByteArray& salt : { kSalt, QByteArray("short") }) {
        const QString salted = encrypt(text, kPassword, salt);
        EXPECT_EQ(NoteCrypto::extractSalt(salted), salt);
        EXPECT_EQ(decrypt(salted), text);
    }
}

TEST_F(NoteCryptoTest, EmptyTextAndFreshNonces)
{
    const QString empty = encrypt(QString());
    // An empty text still has its 28 bytes of nonce and tag: ten base64 groups, 40 characters.
    EXPECT_EQ(empty.split(QLatin1Char('\n')).at(3).size(), 40);
    EXPECT_EQ(decrypt(empty), QString());

    const QString first = encrypt(QStringLiteral("same"));
    const QString second = encrypt(QStringLiteral("same"));
    // Text, password and salt are equal, so the key is too; just a new nonce can make the bodies
    // differ.
    EXPECT_NE(bodyOf(first), bodyOf(second));
    EXPECT_EQ(decrypt(first), QStringLiteral("same"));
    EXPECT_EQ(decrypt(second), QStringLiteral("same"));
}

TEST_F(NoteCryptoTest, EncryptedAndPlainTextsPassThrough)
{
    const QString envelope = encrypt(QStringLiteral("secret"));
    // An envelope is returned as it is, even for another password, so a note is not locked twice.
    EXPECT_EQ(encrypt(envelope, QStringLiteral("other password")), envelope);
    EXPECT_EQ(decrypt(QStringLiteral("plain text"), QStringLiteral("any")), QStringLiteral("plain text"));
    EXPECT_FALSE(NoteCrypto::isEncrypted(QStringLiteral(" ---encrypted---")));
}

TEST_F(NoteCryptoTest, WrongPasswordOrDamagedBody)
{
    const QString envelope = encrypt(QStringLiteral("secret text"));
    const QString wrongKey = QStringLiteral("密钥不正确或内容已损坏");
    EXPECT_EQ(decryptFailure(envelope, QStringLiteral("wrong")), wrongKey);
    const QByteArray body = bodyOf(envelope);
    // One byte of the nonce, of the tag and of the ciphertext.
    for (const qsizetype at : { qsizetype(0), qsizetype(20), body.size() - 1 }) {
        QByteArray damaged = body;
        // Flips a single bit. The tag no longer matches, which gives the same message as a wrong
        // password: the two cases cannot be told apart.
        damaged[at] = char(damaged[at] ^ 0x01);
        EXPECT_EQ(decryptFailure(withBody(envelope, damaged)), wrongKey) << at;
    }
}

TEST_F(NoteCryptoTest, MalformedEnvelopes)
{
    const QString envelope = encrypt(QStringLiteral("secret"));
    const QStringList lines = envelope.split(QLatin1Char('\n'));
    const QString malformed = QStringLiteral("加密内容格式不正确");
    // Structure is checked first and gives the general message. Once the four lines are in place,
    // base64 errors come through with their own text: one salt character is no full group, "!" is
    // outside the alphabet, and in "A=AA" the padding comes too early.
    const struct {
        QString text;
        QString failure;
    } table[] = {
        { QStringLiteral("---encrypted---"), malformed },
        { QStringLiteral("---encrypted---\nAAAA"), malformed },
        { QStringLiteral("---encrypted---\nplain note that starts with the marker"), malformed },
        { QString(envelope).replace(QLatin1Char('\n'), QStringLiteral("\r\n")), malformed },
        { QStringLiteral("---encrypted---\nsalt:A\n---encrypted---\nAAAA"),
            QStringLiteral("Invalid length, must be multiple of four") },
        { QStringLiteral("---encrypted---\nsalt:AAAA\n---encrypted---\nAA!A"), QStringLiteral("Invalid character") },
        { QStringLiteral("---encrypted---\nsalt:AAAA\n---encrypted---\nA=AA"),
            QStringLiteral("Invalid padding character") },
    };
    for (const auto& row : table) {
        EXPECT_EQ(decryptFailure(row.text), row.failure) << row.text.toStdString();
    }
    // Row 3 is the envelope with CRLF line ends: it still begins with the marker, so it counts as
    // encrypted although it cannot be opened.
    EXPECT_TRUE(NoteCrypto::isEncrypted(table[3].text));

    // A body too short for its nonce and tag.
    try {
        // One byte less than the 28 of nonce and tag. This is a RangeError, not the message for a
        // wrong password.
        decrypt(withBody(envelope, QByteArray(27, 'x')));
        FAIL() << "decrypted a 27-byte body";
    } catch (const RangeError&) {
    }

    // Spaces around the salt and a body split over lines are read.
    const QString body = lines[3];
    // The body is split after 10 characters, inside a group of four, so line breaks have to be
    // removed before decoding and not treated line by line.
    const QString loose = lines[0] + QStringLiteral("\nsalt:  ") + lines[1].mid(5) + QStringLiteral(" \n") + lines[2]
        + QLatin1Char('\n') + body.left(10) + QLatin1Char('\n') + body.mid(10) + QStringLiteral("  ");
    EXPECT_EQ(decrypt(loose), QStringLiteral("secret"));
}

TEST_F(NoteCryptoTest, ExtractSalt)
{
    EXPECT_EQ(NoteCrypto::extractSalt(encrypt(QStringLiteral("x"), kPassword, kSalt)), kSalt);
    try {
        NoteCrypto::extractSalt(QStringLiteral("plain"));
        FAIL() << "a plain text has no salt";
    } catch (const ArgumentError& error) {
        EXPECT_EQ(error.toString(), QStringLiteral("Content is not encrypted"));
    }
}

// A plain note that merely begins with the marker line counts as encrypted (stored files are told
// apart that way), but locking it must really encrypt it and unlocking must give it back whole.
TEST_F(NoteCryptoTest, PlainNoteStartingWithTheMarkerLocksAndUnlocks)
{
    const QString plain = QStringLiteral("---encrypted---\n这是普通笔记，只是以标记行开头。");
    EXPECT_TRUE(NoteCrypto::isEncrypted(plain));
    // isEncrypted looks at the beginning alone, while isEnvelope wants the full structure. encrypt
    // must go by the second, or this note would be returned unlocked.
    EXPECT_FALSE(NoteCrypto::isEnvelope(plain));
    EXPECT_EQ(decryptFailure(plain), QStringLiteral("加密内容格式不正确"));

    const QString locked = encrypt(plain);
    EXPECT_NE(locked, plain);
    EXPECT_TRUE(NoteCrypto::isEnvelope(locked));
    EXPECT_FALSE(locked.contains(QStringLiteral("普通笔记")));
    EXPECT_EQ(decrypt(locked), plain);
}

// With a clock that never moves, only the worker can have derived the key.
TEST_F(NoteCryptoTest, KeyIsDerivedOnTheWorker)
{
    const QString envelope
        = encrypt(QStringLiteral("worker"), QStringLiteral("fresh password"), QByteArray("worker-salt"));
    // A separate object holds no keys yet, so it has to derive one, and with time standing still
    // the caller's own derivation never comes due.
    const NoteCrypto stopped(std::make_shared<FakeClock>());
    EXPECT_EQ(test::await(stopped.decrypt(envelope, QStringLiteral("fresh password"))), QStringLiteral("worker"));
}

// Copies share the keys they derived; another object, as a fresh container builds, starts empty.
TEST_F(NoteCryptoTest, KeysAreKeptPerObject)
{
    auto started = std::make_shared<int>(0);
    const NoteCrypto first(nullptr, countingWorker(started));
    const QString envelope = test::await(first.encrypt(QStringLiteral("kept"), QStringLiteral("pw"), kSalt));
    EXPECT_EQ(*started, 1);
    // Copied after the first derivation; the count staying at 1 shows that the copy uses the key
    // kept by first.
    const NoteCrypto copy = first;
    EXPECT_EQ(test::await(copy.decrypt(envelope, QStringLiteral("pw"))), QStringLiteral("kept"));
    EXPECT_EQ(*started, 1);

    // Shares the counter but not the keys, so the same password and salt are derived again and the
    // count reaches 2.
    const NoteCrypto other(nullptr, countingWorker(started));
    EXPECT_EQ(test::await(other.decrypt(envelope, QStringLiteral("pw"))), QStringLiteral("kept"));
    EXPECT_EQ(*started, 2);
}

TEST_F(NoteCryptoTest, LateWorkerLeavesTheDerivationToTheCaller)
{
    const QString envelope = encrypt(QStringLiteral("late"), QStringLiteral("pw"), QByteArray("late-salt"));
    auto clock = std::make_shared<FakeClock>();
    auto promise = std::make_shared<QPromise<QByteArray>>();
    // Held by pointer so that its behaviour can be swapped after late has been built; the lambda
    // passed to late calls whatever it holds at that moment.
    auto worker = std::make_shared<NoteCrypto::DeriveWorker>([promise](QByteArray, QByteArray) {
        // Started but given no result, so the future stays pending until the test finishes it.
        promise->start();
        return promise->future();
    });
    const NoteCrypto late(clock, [worker](QByteArray password, QByteArray salt) { return (*worker)(password, salt); });

    std::optional<QString> value;
    std::exception_ptr error;
    QCoro::Task<bool> running
        = test::detail::settle<QString>(late.decrypt(envelope, QStringLiteral("pw")), value, error);
    QCoreApplication::processEvents();
    // The caller takes over at 5000 ms: nothing has happened after 4999, and one more millisecond
    // brings the value.
    clock->advance(4999ms);
    EXPECT_FALSE(value.has_value());
    clock->advance(1ms);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, QStringLiteral("late"));

    // The key the caller derived is kept: while the late worker has still given nothing, the next
    // use needs no derivation at all.
    *worker = [](QByteArray, QByteArray) -> QFuture<QByteArray> {
        throw StateError(QStringLiteral("no derivation expected"));
    };
    EXPECT_EQ(test::await(late.decrypt(envelope, QStringLiteral("pw"))), QStringLiteral("late"));
    // The late worker finishing afterwards changes nothing the caller sees.
    promise->addResult(NoteCrypto::deriveKeyNow(QByteArray("pw"), QByteArray("late-salt")));
    promise->finish();
    // Lets the event loop deliver the finished future before the last check.
    QCoreApplication::processEvents();
    EXPECT_EQ(test::await(late.decrypt(envelope, QStringLiteral("pw"))), QStringLiteral("late"));
}

TEST_F(NoteCryptoTest, WorkerFailureReachesTheCaller)
{
    const NoteCrypto failing(nullptr, [](QByteArray, QByteArray) {
        QPromise<QByteArray> promise;
        promise.start();
        // The failure travels inside the future, as it would from a thread, and is not thrown by
        // the call to the worker.
        promise.setException(std::make_exception_ptr(StateError(QStringLiteral("线程无法启动"))));
        promise.finish();
        return promise.future();
    });
    try {
        // A new object with an unused password has no kept key, so the worker must be asked.
        test::await(failing.encrypt(QStringLiteral("x"), QStringLiteral("never used before"), QByteArray("fail-salt")));
        FAIL() << "the worker's failure was swallowed";
    } catch (const StateError& error) {
        // Type and message arrive unchanged: a failed worker, unlike a late one, does not make the
        // caller derive the key itself.
        EXPECT_EQ(error.message(), QStringLiteral("线程无法启动"));
    }
}
