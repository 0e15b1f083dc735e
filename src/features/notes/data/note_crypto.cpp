/*
 * Turns a note's text into a password-locked envelope and back, with AES-256-GCM under a key
 * derived by PBKDF2. An envelope is a marker line, a salt line, a second marker line and a base64
 * body holding nonce, tag and ciphertext. The password calls name a cache slot from salt and
 * password, take the key from the shared cache or derive it on a worker, then seal or open the
 * body in place. The calls that take a ready key skip the derivation and the cache. The salt
 * travels in the envelope, so the password alone is enough to derive the key again.
 */
#include "features/notes/data/note_crypto.h"

#include "core/async/clock.h"
#include "core/async/with_timeout.h"
#include "core/errors/app_failure.h"
#include "core/text/base64_text.h"
#include "core/text/encoding.h"
#include "core/text/text_util.h"
#include "platform/openssl_crypto.h"

#include <QCryptographicHash>
#include <QException>
#include <QHash>
#include <QStringEncoder>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <memory>

namespace kestrine {

// What the copies of one NoteCrypto share: the derived keys by slot, the clock and the worker.
struct NoteCrypto::Keys {
    // Filled when a key is ready and not pruned here, so keys stay in memory while a NoteCrypto
    // copy or a running task holds this struct. The hash has no lock: only the coroutines touch
    // it, not the worker function, so they must not resume on different threads at once.
    QHash<QString, QByteArray> cache;
    std::shared_ptr<Clock> clock;
    // May be empty; the derivation then goes to QtConcurrent's thread pool.
    DeriveWorker worker;
};

namespace {

const QString kNoteCryptoSaltPrefix = QStringLiteral("salt:");
const QString kNoteCryptoMalformed = QStringLiteral("加密内容格式不正确");
const QString kNoteCryptoWrongKey = QStringLiteral("密钥不正确或内容已损坏");
const QString kNoteCryptoNotEncrypted = QStringLiteral("Content is not encrypted");

// The decoded parts of an envelope. `body` is still nonce, tag and ciphertext in that order, and
// parsing does not check its length, so callers must do so before they slice it.
struct NoteEnvelope {
    QByteArray salt;
    QByteArray body;
};

const QString kNoteCryptoUnavailable = QStringLiteral("加密组件初始化失败");

const platform::OpenSslCrypto& noteCryptoLibrary()
{
    const platform::OpenSslCrypto* crypto = platform::openSslCrypto();
    if (!crypto) {
        throw StateError(kNoteCryptoUnavailable);
    }
    return *crypto;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(platform::OpenSslCrypto::cipherContextFree)>;

// The deleter is the library's own free function, so the context is released on every way out,
// exceptions included.
CipherContext noteCryptoContext(const platform::OpenSslCrypto& ssl)
{
    CipherContext context(ssl.cipherContextNew(), ssl.cipherContextFree);
    if (!context) {
        throw StateError(kNoteCryptoUnavailable);
    }
    return context;
}

QByteArray noteCryptoRandom(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    // OpenSSL reports success as 1 only. Anything else must throw, or the uninitialized buffer
    // would serve as a salt or nonce.
    if (noteCryptoLibrary().randomBytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1) {
        throw StateError(QStringLiteral("无法生成安全随机数"));
    }
    return bytes;
}

// The salt and body of an envelope: the last "salt:" line, and everything after the last marker
// line that has a line after it, joined without separator. Lines are read as views of the text, so
// a large body is decoded without copies.
NoteEnvelope noteCryptoParse(const QString& text)
{
    const QStringView all(text);
    std::optional<QStringView> saltText;
    qsizetype bodyStart = -1;
    qsizetype lineStart = 0;
    // The `<=` lets a text that ends in a newline yield one last empty line; at that position the
    // search finds nothing and the loop ends through `last`.
    while (lineStart <= all.size()) {
        qsizetype lineEnd = all.indexOf(u'\n', lineStart);
        const bool last = lineEnd < 0;
        if (last) {
            lineEnd = all.size();
        }
        const QStringView line = all.sliced(lineStart, lineEnd - lineStart);
        if (line.startsWith(kNoteCryptoSaltPrefix)) {
            saltText = line.sliced(kNoteCryptoSaltPrefix.size());
        }
        // Each marker line moves the start forward, so the last one wins. If the marker were the
        // single letter M, "M\nsalt:AAAA\nM\nQUJD" would set the start to 2, then to 14, where
        // "QUJD" begins. A marker on the final line has nothing after it and is ignored.
        if (line == NoteCrypto::kMarker && !last) {
            bodyStart = lineEnd + 1;
        }
        if (last) {
            break;
        }
        lineStart = lineEnd + 1;
    }
    // A second marker line followed by nothing still passes here and gives an empty body, which
    // the callers' length checks turn away.
    if (!saltText || bodyStart < 0) {
        throw FormatError(kNoteCryptoMalformed);
    }
    const QStringView bodyLines = all.sliced(bodyStart);
    QByteArray salt = text::decodeBase64Strict(text::trimView(*saltText));
    if (!bodyLines.contains(u'\n')) {
        return NoteEnvelope { std::move(salt), text::decodeBase64Strict(text::trimView(bodyLines)) };
    }
    // Only a body broken over several lines pays for a copy: "QUJD\nREVG" becomes "QUJDREVG" and
    // decodes to "ABCDEF".
    QString joined = bodyLines.toString();
    joined.remove(QLatin1Char('\n'));
    return NoteEnvelope { std::move(salt), text::decodeBase64Strict(text::trimView(joined)) };
}

// Names the cache entry by a SHA-256 hash, so the password itself is not kept as a key of the
// cache. Base64 contains no colon, so the first colon always ends the salt and two different pairs
// cannot form the same material.
QString noteCryptoSlot(const QByteArray& salt, const QString& password)
{
    const QByteArray material = (QString::fromLatin1(salt.toBase64()) + QLatin1Char(':') + password).toUtf8();
    return QStringLiteral("note_crypto.key.")
        + QString::fromLatin1(QCryptographicHash::hash(material, QCryptographicHash::Sha256).toHex());
}

QFuture<QByteArray> noteCryptoStartWorker(
    const NoteCrypto::Keys& keys, const QByteArray& password, const QByteArray& salt)
{
    if (keys.worker) {
        return keys.worker(password, salt);
    }
    return QtConcurrent::run(&NoteCrypto::deriveKeyNow, password, salt);
}

// The worker's key, stored under its slot whenever it arrives (also after the caller stopped waiting).
QCoro::Task<QByteArray> noteCryptoAwaitWorker(
    std::shared_ptr<NoteCrypto::Keys> keys, QFuture<QByteArray> future, QString slot)
{
    // Suspends the coroutine instead of blocking its thread. The future is finished afterwards, so
    // the second wait below returns at once.
    co_await qCoro(future).waitForFinished();
    try {
        // Rethrows what the worker threw; QtConcurrent wraps foreign exceptions, unwrap them.
        future.waitForFinished();
    } catch (const QUnhandledException& wrapped) {
        // `rethrow_exception` must not get a null pointer, so a wrapper with nothing inside is
        // passed on as it is.
        if (wrapped.exception()) {
            std::rethrow_exception(wrapped.exception());
        }
        throw;
    }
    // A cancelled future finishes without a result, and `result()` may only be called when there
    // is one.
    if (future.resultCount() < 1) {
        throw StateError(QStringLiteral("密钥计算被取消"));
    }
    const QByteArray key = future.result();
    keys->cache.insert(slot, key);
    co_return key;
}

// Takes its arguments by value because they must outlive the suspension; the shared pointer keeps
// the cache alive even if the NoteCrypto is gone. Only finished keys are cached, so overlapping
// calls for one slot each start a worker.
QCoro::Task<QByteArray> noteCryptoDeriveKey(
    std::shared_ptr<NoteCrypto::Keys> keys, QByteArray password, QByteArray salt, QString slot)
{
    if (auto cached = keys->cache.constFind(slot); cached != keys->cache.constEnd()) {
        co_return cached.value();
    }
    QFuture<QByteArray> future = noteCryptoStartWorker(*keys, password, salt);
    QCoro::Task<QByteArray> fromWorker = noteCryptoAwaitWorker(keys, future, slot);
    QCoro::Task<std::optional<QByteArray>> raced
        = withTimeout(std::move(fromWorker), keys->clock, NoteCrypto::kWorkerLimit);
    std::optional<QByteArray> key = co_await std::move(raced);
    // An empty result means the time limit passed, not that the worker failed. The derivation then
    // blocks the thread that resumed this coroutine.
    if (!key) {
        // The worker is late (a busy machine): derive here; the worker still stores its key later.
        key = NoteCrypto::deriveKeyNow(password, salt);
        keys->cache.insert(slot, *key);
    }
    co_return std::move(*key);
}

// Runs the GCM cipher over `length` bytes at `data`, in place.
bool noteCryptoUpdate(
    const platform::OpenSslCrypto& ssl, EVP_CIPHER_CTX* context, bool encrypting, unsigned char* data, qsizetype length)
{
    for (qsizetype done = 0; done < length;) {
        // OpenSSL takes lengths as `int`, so long data goes in pieces of at most 1 GiB: 2.5 GiB
        // runs as 1, 1 and 0.5 GiB.
        const int chunk = int(std::min<qsizetype>(length - done, 1 << 30));
        int written = 0;
        const int ok = encrypting ? ssl.encryptUpdate(context, data + done, &written, data + done, chunk)
                                  : ssl.decryptUpdate(context, data + done, &written, data + done, chunk);
        if (ok != 1) {
            return false;
        }
        // GCM puts out as many bytes as it takes in, so input and output positions stay equal,
        // which working in place depends on. A length of zero makes no call and succeeds.
        done += written;
    }
    return true;
}

// The body of an envelope for `text`: nonce, tag, then the ciphertext of its UTF-8 form. The text is
// encoded straight into the body and encrypted there, so a large note is not copied around.
QByteArray noteCryptoSeal(const QByteArray& key, const QByteArray& nonce, const QString& text)
{
    constexpr int head = NoteCrypto::kNonceBytes + NoteCrypto::kTagBytes;
    QStringEncoder encoder(QStringConverter::Utf8);
    // `requiredSpace` is an upper bound; the resize below cuts the body to the bytes really
    // written, or the unused rest would be encrypted too.
    QByteArray body(head + encoder.requiredSpace(text.size()), Qt::Uninitialized);
    char* end = encoder.appendToBuffer(body.data() + head, text);
    body.resize(end - body.data());
    std::copy(nonce.begin(), nonce.end(), body.begin());

    // Taken only after the resize, which may move the buffer.
    auto* bytes = reinterpret_cast<unsigned char*>(body.data());
    const platform::OpenSslCrypto& ssl = noteCryptoLibrary();
    CipherContext context = noteCryptoContext(ssl);
    int tail = 0;
    // The order matters: choose the cipher, set the nonce length, then give key and nonce, since
    // the length must be known before the nonce is read. The tag exists only after the final step.
    // `&&` stops at the first failure.
    const bool ok = ssl.encryptInit(context.get(), ssl.aes256Gcm(), nullptr, nullptr, nullptr) == 1
        && ssl.cipherContextControl(context.get(), EVP_CTRL_GCM_SET_IVLEN, NoteCrypto::kNonceBytes, nullptr) == 1
        && ssl.encryptInit(
               context.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), bytes)
            == 1
        && noteCryptoUpdate(ssl, context.get(), true, bytes + head, body.size() - head)
        && ssl.encryptFinal(context.get(), bytes + body.size(), &tail) == 1
        && ssl.cipherContextControl(
               context.get(), EVP_CTRL_GCM_GET_TAG, NoteCrypto::kTagBytes, bytes + NoteCrypto::kNonceBytes)
            == 1;
    if (!ok) {
        throw StateError(QStringLiteral("加密失败"));
    }
    return body;
}

// Decrypts the ciphertext of a body (whose length was checked) in place and authenticates it:
// false when the tag does not match. The plain bytes then follow the nonce and tag.
bool noteCryptoOpen(const QByteArray& key, QByteArray& body)
{
    constexpr int head = NoteCrypto::kNonceBytes + NoteCrypto::kTagBytes;
    // `data()` detaches a shared array, so other copies keep the ciphertext. This one is
    // overwritten even when the tag turns out wrong, so after a false result its content must not
    // be used.
    auto* bytes = reinterpret_cast<unsigned char*>(body.data());
    const platform::OpenSslCrypto& ssl = noteCryptoLibrary();
    CipherContext context = noteCryptoContext(ssl);
    int tail = 0;
    // The expected tag has to be set before the final step, which compares it. Until that step
    // succeeds the decrypted bytes are unauthenticated.
    return ssl.decryptInit(context.get(), ssl.aes256Gcm(), nullptr, nullptr, nullptr) == 1
        && ssl.cipherContextControl(context.get(), EVP_CTRL_GCM_SET_IVLEN, NoteCrypto::kNonceBytes, nullptr) == 1
        && ssl.decryptInit(
               context.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()), bytes)
        == 1
        && noteCryptoUpdate(ssl, context.get(), false, bytes + head, body.size() - head)
        && ssl.cipherContextControl(
               context.get(), EVP_CTRL_GCM_SET_TAG, NoteCrypto::kTagBytes, bytes + NoteCrypto::kNonceBytes)
        == 1
        && ssl.decryptFinal(context.get(), bytes + body.size(), &tail) == 1;
}

} // namespace

// A mere prefix test, cheap enough for the head of a file; a plain text that happens to begin with
// the marker passes too.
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
        // A body of exactly nonce plus tag is valid: it is the sealed empty text. The tag is not
        // verified here, as that needs the key.
        return noteCryptoParse(text).body.size() >= kNonceBytes + kTagBytes;
    } catch (const FormatError&) {
        return false;
    }
}

// Text without the marker is an ArgumentError; text that has it but lacks a salt line or a body
// start is a FormatError.
QByteArray NoteCrypto::extractSalt(const QString& text)
{
    if (!isEncrypted(text)) {
        throw ArgumentError(kNoteCryptoNotEncrypted);
    }
    return noteCryptoParse(text).salt;
}

namespace {

// The four lines of an envelope around a sealed body.
QString noteCryptoEnvelope(const QByteArray& salt, const QByteArray& body)
{
    const QString& marker = NoteCrypto::kMarker;
    QString envelope;
    envelope.reserve(2 * (marker.size() + 1) + kNoteCryptoSaltPrefix.size() + text::base64Length(salt.size()) + 1
        + text::base64Length(body.size()));
    envelope += marker;
    envelope += QLatin1Char('\n');
    envelope += kNoteCryptoSaltPrefix;
    text::appendBase64(envelope, salt);
    envelope += QLatin1Char('\n');
    envelope += marker;
    envelope += QLatin1Char('\n');
    // The body is written as one line without a final newline, which lets the parser decode it
    // without a joined copy.
    text::appendBase64(envelope, body);
    return envelope;
}

QCoro::Task<QString> noteCryptoEncrypt(
    std::shared_ptr<NoteCrypto::Keys> keys, QString text, QString password, std::optional<QByteArray> salt)
{
    // Only a whole envelope is left as it is: a plain text that merely begins with the marker line is
    // encrypted like any other, or locking it would leave it in clear.
    if (NoteCrypto::isEnvelope(text)) {
        co_return text;
    }
    // Passing the salt of an earlier envelope with the same password leads to the same slot, so a
    // cached key is reused; a fresh salt costs a full derivation.
    const QByteArray saltBytes = salt ? *salt : noteCryptoRandom(NoteCrypto::kSaltBytes);
    // Drawn anew for each encryption even when the salt is given: GCM loses its protection if one
    // key meets the same nonce twice.
    const QByteArray nonce = noteCryptoRandom(NoteCrypto::kNonceBytes);
    const QString slot = noteCryptoSlot(saltBytes, password);
    QCoro::Task<QByteArray> derivation = noteCryptoDeriveKey(keys, password.toUtf8(), saltBytes, slot);
    const QByteArray key = co_await std::move(derivation);
    const QByteArray body = noteCryptoSeal(key, nonce, text);

    co_return noteCryptoEnvelope(saltBytes, body);
}

QCoro::Task<QString> noteCryptoDecrypt(std::shared_ptr<NoteCrypto::Keys> keys, QString text, QString password)
{
    if (!NoteCrypto::isEncrypted(text)) {
        co_return text;
    }
    NoteEnvelope envelope = noteCryptoParse(text);
    constexpr int head = NoteCrypto::kNonceBytes + NoteCrypto::kTagBytes;
    // Without this check the ciphertext length would be negative and the tag would be read past
    // the end of the body.
    if (envelope.body.size() < head) {
        throw RangeError(
            QStringLiteral("加密内容长度不足：%1 字节，至少需要 %2 字节").arg(envelope.body.size()).arg(head));
    }
    const QString slot = noteCryptoSlot(envelope.salt, password);
    QCoro::Task<QByteArray> derivation = noteCryptoDeriveKey(keys, password.toUtf8(), envelope.salt, slot);
    const QByteArray key = co_await std::move(derivation);
    std::optional<QString> plain;
    // A wrong password, damaged data and plain bytes that are not UTF-8 all end in the same error,
    // since a tag mismatch cannot tell the first two apart.
    if (noteCryptoOpen(key, envelope.body)) {
        plain = text::decodeUtf8Strict(QByteArrayView(envelope.body).sliced(head));
    }
    if (!plain) {
        throw FormatError(kNoteCryptoWrongKey);
    }
    co_return std::move(*plain);
}

} // namespace

NoteCrypto::NoteCrypto(std::shared_ptr<Clock> clock, DeriveWorker worker)
    : _keys(std::make_shared<Keys>())
{
    _keys->clock = clock ? std::move(clock) : std::make_shared<SystemClock>();
    _keys->worker = std::move(worker);
}

QCoro::Task<QString> NoteCrypto::encrypt(QString text, QString password, std::optional<QByteArray> salt) const
{
    // Hands over the shared state, not `this`, so the task can outlive the NoteCrypto it was
    // started from.
    return noteCryptoEncrypt(_keys, std::move(text), std::move(password), std::move(salt));
}

QCoro::Task<QString> NoteCrypto::decrypt(QString text, QString password) const
{
    return noteCryptoDecrypt(_keys, std::move(text), std::move(password));
}

QCoro::Task<QByteArray> NoteCrypto::deriveKey(QString password, QByteArray salt) const
{
    // Computed before the salt is moved away in the next statement.
    const QString slot = noteCryptoSlot(salt, password);
    return noteCryptoDeriveKey(_keys, password.toUtf8(), std::move(salt), slot);
}

// The salt is only written into the envelope, not checked against the key. It must be the one the
// key was derived with, or `decrypt` would derive another key from the password and fail.
QString NoteCrypto::encryptWithKey(const QString& text, const QByteArray& key, const QByteArray& salt)
{
    if (isEnvelope(text)) {
        return text;
    }
    // The cipher reads a fixed number of key bytes from a bare pointer, so a shorter key would be
    // read past its end.
    if (key.size() != kKeyBytes) {
        throw ArgumentError(QStringLiteral("密钥长度不正确"));
    }
    return noteCryptoEnvelope(salt, noteCryptoSeal(key, noteCryptoRandom(kNonceBytes), text));
}

// Returns nothing for text that is no envelope, a key of the wrong size, a tag mismatch or invalid
// UTF-8. Unlike `decrypt`, it does not hand plain text back; a missing crypto library still
// throws.
std::optional<QString> NoteCrypto::decryptWithKey(const QString& text, const QByteArray& key)
{
    if (!isEnvelope(text) || key.size() != kKeyBytes) {
        return std::nullopt;
    }
    // `isEnvelope` has already parsed this text, so the parse succeeds and the body is long enough
    // to slice.
    NoteEnvelope envelope = noteCryptoParse(text);
    if (!noteCryptoOpen(key, envelope.body)) {
        return std::nullopt;
    }
    return text::decodeUtf8Strict(QByteArrayView(envelope.body).sliced(kNonceBytes + kTagBytes));
}

// Derives the key with PBKDF2-HMAC-SHA256 and blocks until done. It uses no NoteCrypto state, so
// it can run on a pool thread as well as on the caller's.
QByteArray NoteCrypto::deriveKeyNow(const QByteArray& passwordUtf8, const QByteArray& salt)
{
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    // OpenSSL wants a pointer even for an empty salt or password.
    static const unsigned char empty = 0;
    const auto* saltBytes = salt.isEmpty() ? &empty : reinterpret_cast<const unsigned char*>(salt.constData());
    const char* passwordBytes
        = passwordUtf8.isEmpty() ? reinterpret_cast<const char*>(&empty) : passwordUtf8.constData();
    const platform::OpenSslCrypto& ssl = noteCryptoLibrary();
    if (ssl.pbkdf2Hmac(passwordBytes, int(passwordUtf8.size()), saltBytes, int(salt.size()), kIterations, ssl.sha256(),
            kKeyBytes, reinterpret_cast<unsigned char*>(key.data()))
        != 1) {
        throw StateError(QStringLiteral("密钥计算失败"));
    }
    return key;
}

} // namespace kestrine
