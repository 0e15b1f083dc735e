#include "features/notes/data/note_crypto.h"

#include "core/async/clock.h"
#include "core/async/with_timeout.h"
#include "core/errors/app_failure.h"
#include "core/text/text_util.h"

#include <QCryptographicHash>
#include <QException>
#include <QHash>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <memory>

namespace kestrine {

namespace {

const QString kNoteCryptoSaltPrefix = QStringLiteral("salt:");
const QString kNoteCryptoMalformed = QStringLiteral("加密内容格式不正确");
const QString kNoteCryptoWrongKey = QStringLiteral("密钥不正确或内容已损坏");
const QString kNoteCryptoNotEncrypted = QStringLiteral("Content is not encrypted");

struct NoteEnvelope {
    QByteArray salt;
    QByteArray body;
};

// Process-wide state, read and written on the calling thread only.
QHash<QString, QByteArray>& noteCryptoKeyCache()
{
    static QHash<QString, QByteArray> cache;
    return cache;
}

std::shared_ptr<Clock>& noteCryptoClock()
{
    static std::shared_ptr<Clock> clock;
    if (!clock) {
        clock = std::make_shared<SystemClock>();
    }
    return clock;
}

NoteCrypto::DeriveWorker& noteCryptoWorker()
{
    static NoteCrypto::DeriveWorker worker;
    return worker;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext noteCryptoContext()
{
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context) {
        throw StateError(QStringLiteral("加密组件初始化失败"));
    }
    return context;
}

QByteArray noteCryptoRandom(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1) {
        throw StateError(QStringLiteral("无法生成安全随机数"));
    }
    return bytes;
}

// The standard alphabet with "=" padding, checked whole: Qt's decoder alone skips what it dislikes.
QByteArray noteCryptoBase64Decode(const QString& text)
{
    if (text.size() % 4 != 0) {
        throw FormatError(QStringLiteral("Invalid length, must be multiple of four"));
    }
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        const bool alphabet
            = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (c == '=') {
            ++padding;
        } else if (!alphabet) {
            throw FormatError(QStringLiteral("Invalid character"));
        } else if (padding > 0) {
            throw FormatError(QStringLiteral("Invalid padding character"));
        }
    }
    if (padding > 2) {
        throw FormatError(QStringLiteral("Invalid padding character"));
    }
    return QByteArray::fromBase64(text.toLatin1());
}

// The salt and body texts of an envelope: the last "salt:" line, and everything after the last
// marker line that has a line after it, joined without separator.
NoteEnvelope noteCryptoParse(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    std::optional<QString> saltText;
    qsizetype bodyStart = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.startsWith(kNoteCryptoSaltPrefix)) {
            saltText = text::trim(line.mid(kNoteCryptoSaltPrefix.size()));
        }
        if (line == NoteCrypto::kMarker && i + 1 < lines.size()) {
            bodyStart = i + 1;
        }
    }
    if (!saltText || bodyStart < 0) {
        throw FormatError(kNoteCryptoMalformed);
    }
    const QString bodyText = text::trim(lines.mid(bodyStart).join(QString()));
    return NoteEnvelope { noteCryptoBase64Decode(*saltText), noteCryptoBase64Decode(bodyText) };
}

QString noteCryptoSlot(const QByteArray& salt, const QString& password)
{
    const QByteArray material = (QString::fromLatin1(salt.toBase64()) + QLatin1Char(':') + password).toUtf8();
    return QStringLiteral("note_crypto.key.")
        + QString::fromLatin1(QCryptographicHash::hash(material, QCryptographicHash::Sha256).toHex());
}

QFuture<QByteArray> noteCryptoStartWorker(const QByteArray& password, const QByteArray& salt)
{
    if (const NoteCrypto::DeriveWorker& worker = noteCryptoWorker()) {
        return worker(password, salt);
    }
    return QtConcurrent::run(&NoteCrypto::deriveKeyNow, password, salt);
}

// The worker's key, stored under its slot whenever it arrives (also after the caller stopped waiting).
QCoro::Task<QByteArray> noteCryptoAwaitWorker(QFuture<QByteArray> future, QString slot)
{
    co_await qCoro(future).waitForFinished();
    try {
        // Rethrows what the worker threw; QtConcurrent wraps foreign exceptions, unwrap them.
        future.waitForFinished();
    } catch (const QUnhandledException& wrapped) {
        if (wrapped.exception()) {
            std::rethrow_exception(wrapped.exception());
        }
        throw;
    }
    if (future.resultCount() < 1) {
        throw StateError(QStringLiteral("密钥计算被取消"));
    }
    const QByteArray key = future.result();
    noteCryptoKeyCache().insert(slot, key);
    co_return key;
}

QCoro::Task<QByteArray> noteCryptoDeriveKey(QByteArray password, QByteArray salt, QString slot)
{
    if (auto cached = noteCryptoKeyCache().constFind(slot); cached != noteCryptoKeyCache().constEnd()) {
        co_return cached.value();
    }
    QFuture<QByteArray> future = noteCryptoStartWorker(password, salt);
    QCoro::Task<QByteArray> fromWorker = noteCryptoAwaitWorker(future, slot);
    QCoro::Task<std::optional<QByteArray>> raced
        = withTimeout(std::move(fromWorker), noteCryptoClock(), NoteCrypto::kWorkerLimit);
    std::optional<QByteArray> key = co_await std::move(raced);
    if (!key) {
        // The worker is late (a busy machine): derive here; the worker still stores its key later.
        key = NoteCrypto::deriveKeyNow(password, salt);
        noteCryptoKeyCache().insert(slot, *key);
    }
    co_return std::move(*key);
}

QByteArray noteCryptoSeal(const QByteArray& key, const QByteArray& nonce, const QByteArray& plain)
{
    CipherContext context = noteCryptoContext();
    QByteArray body(NoteCrypto::kNonceBytes + NoteCrypto::kTagBytes + plain.size(), Qt::Uninitialized);
    std::copy(nonce.begin(), nonce.end(), body.begin());
    auto* out = reinterpret_cast<unsigned char*>(body.data()) + NoteCrypto::kNonceBytes + NoteCrypto::kTagBytes;
    const auto* in = reinterpret_cast<const unsigned char*>(plain.constData());
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* nonceBytes = reinterpret_cast<const unsigned char*>(nonce.constData());
    bool ok = EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, NoteCrypto::kNonceBytes, nullptr) == 1
        && EVP_EncryptInit_ex(context.get(), nullptr, nullptr, keyBytes, nonceBytes) == 1;
    qsizetype done = 0;
    while (ok && done < plain.size()) {
        const int chunk = int(std::min<qsizetype>(plain.size() - done, 1 << 30));
        int written = 0;
        ok = EVP_EncryptUpdate(context.get(), out + done, &written, in + done, chunk) == 1;
        done += written;
    }
    int tail = 0;
    ok = ok && EVP_EncryptFinal_ex(context.get(), out + done, &tail) == 1
        && EVP_CIPHER_CTX_ctrl(
               context.get(), EVP_CTRL_GCM_GET_TAG, NoteCrypto::kTagBytes, body.data() + NoteCrypto::kNonceBytes)
            == 1;
    if (!ok) {
        throw StateError(QStringLiteral("加密失败"));
    }
    return body;
}

// The plain bytes of a body whose length was checked, or none when the tag does not match.
std::optional<QByteArray> noteCryptoOpen(const QByteArray& key, const QByteArray& body)
{
    constexpr int head = NoteCrypto::kNonceBytes + NoteCrypto::kTagBytes;
    CipherContext context = noteCryptoContext();
    QByteArray plain(body.size() - head, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    const auto* in = reinterpret_cast<const unsigned char*>(body.constData()) + head;
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* nonceBytes = reinterpret_cast<const unsigned char*>(body.constData());
    QByteArray tag = body.mid(NoteCrypto::kNonceBytes, NoteCrypto::kTagBytes);
    bool ok = EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, NoteCrypto::kNonceBytes, nullptr) == 1
        && EVP_DecryptInit_ex(context.get(), nullptr, nullptr, keyBytes, nonceBytes) == 1;
    qsizetype done = 0;
    while (ok && done < plain.size()) {
        const int chunk = int(std::min<qsizetype>(plain.size() - done, 1 << 30));
        int written = 0;
        ok = EVP_DecryptUpdate(context.get(), out + done, &written, in + done, chunk) == 1;
        done += written;
    }
    int tail = 0;
    ok = ok && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, NoteCrypto::kTagBytes, tag.data()) == 1
        && EVP_DecryptFinal_ex(context.get(), out + done, &tail) == 1;
    if (!ok) {
        return std::nullopt;
    }
    return plain;
}

} // namespace

bool NoteCrypto::isEncrypted(const QString& text)
{
    return text.startsWith(kMarker);
}

bool NoteCrypto::isEnvelope(const QString& text)
{
    if (!isEncrypted(text)) {
        return false;
    }
    try {
        return noteCryptoParse(text).body.size() >= kNonceBytes + kTagBytes;
    } catch (const FormatError&) {
        return false;
    }
}

QByteArray NoteCrypto::extractSalt(const QString& text)
{
    if (!isEncrypted(text)) {
        throw ArgumentError(kNoteCryptoNotEncrypted);
    }
    return noteCryptoParse(text).salt;
}

QCoro::Task<QString> NoteCrypto::encrypt(QString text, QString password, std::optional<QByteArray> salt)
{
    // Only a whole envelope is left as it is: a plain text that merely begins with the marker line is
    // encrypted like any other, or locking it would leave it in clear.
    if (isEnvelope(text)) {
        co_return text;
    }
    const QByteArray saltBytes = salt ? *salt : noteCryptoRandom(kSaltBytes);
    const QByteArray nonce = noteCryptoRandom(kNonceBytes);
    const QString slot = noteCryptoSlot(saltBytes, password);
    QCoro::Task<QByteArray> derivation = noteCryptoDeriveKey(password.toUtf8(), saltBytes, slot);
    const QByteArray key = co_await std::move(derivation);
    const QByteArray body = noteCryptoSeal(key, nonce, text.toUtf8());

    const QByteArray saltBase64 = saltBytes.toBase64();
    const QByteArray bodyBase64 = body.toBase64();
    QString envelope;
    envelope.reserve(2 * kMarker.size() + 8 + saltBase64.size() + bodyBase64.size());
    envelope += kMarker;
    envelope += QLatin1Char('\n');
    envelope += kNoteCryptoSaltPrefix;
    envelope += QLatin1String(saltBase64);
    envelope += QLatin1Char('\n');
    envelope += kMarker;
    envelope += QLatin1Char('\n');
    envelope += QLatin1String(bodyBase64);
    co_return envelope;
}

QCoro::Task<QString> NoteCrypto::decrypt(QString text, QString password)
{
    if (!isEncrypted(text)) {
        co_return text;
    }
    const NoteEnvelope envelope = noteCryptoParse(text);
    if (envelope.body.size() < kNonceBytes + kTagBytes) {
        throw RangeError(QStringLiteral("加密内容长度不足：%1 字节，至少需要 %2 字节")
                             .arg(envelope.body.size())
                             .arg(kNonceBytes + kTagBytes));
    }
    const QString slot = noteCryptoSlot(envelope.salt, password);
    QCoro::Task<QByteArray> derivation = noteCryptoDeriveKey(password.toUtf8(), envelope.salt, slot);
    const QByteArray key = co_await std::move(derivation);
    const std::optional<QByteArray> plain = noteCryptoOpen(key, envelope.body);
    std::optional<QString> decoded = plain ? text::decodeUtf8Strict(*plain) : std::nullopt;
    if (!decoded) {
        throw FormatError(kNoteCryptoWrongKey);
    }
    co_return std::move(*decoded);
}

QByteArray NoteCrypto::deriveKeyNow(const QByteArray& passwordUtf8, const QByteArray& salt)
{
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    // OpenSSL wants a pointer even for an empty salt or password.
    static const unsigned char empty = 0;
    const auto* saltBytes = salt.isEmpty() ? &empty : reinterpret_cast<const unsigned char*>(salt.constData());
    const char* passwordBytes
        = passwordUtf8.isEmpty() ? reinterpret_cast<const char*>(&empty) : passwordUtf8.constData();
    if (PKCS5_PBKDF2_HMAC(passwordBytes, int(passwordUtf8.size()), saltBytes, int(salt.size()), kIterations,
            EVP_sha256(), kKeyBytes, reinterpret_cast<unsigned char*>(key.data()))
        != 1) {
        throw StateError(QStringLiteral("密钥计算失败"));
    }
    return key;
}

void NoteCrypto::setClockForTesting(std::shared_ptr<Clock> clock)
{
    noteCryptoClock() = std::move(clock);
}

void NoteCrypto::setDeriveWorkerForTesting(DeriveWorker worker)
{
    noteCryptoWorker() = std::move(worker);
}

void NoteCrypto::clearKeyCacheForTesting()
{
    noteCryptoKeyCache().clear();
}

} // namespace kestrine
