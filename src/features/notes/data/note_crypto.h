#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestrine {

class Clock;

// Password encryption of a note's text. A locked note holds four lines joined by "\n":
//
//   ---encrypted---
//   salt:<base64 of the salt>
//   ---encrypted---
//   <base64 of: 12-byte nonce, 16-byte GCM tag, ciphertext>
//
// AES-256-GCM without associated data, the key from PBKDF2-HMAC-SHA256 (100000 rounds, 32 bytes)
// over the UTF-8 password and the salt. Derived keys are kept in memory by the object (and its
// copies, which share them; never on disk or in a log), so re-encrypting each save under the note's
// own salt costs no derivation. The run's one object is `noteCryptoProvider`. The derivation runs on
// a worker thread; after 5 seconds on the object's clock without its answer the caller derives the
// key itself. The object is used on one thread.
class NoteCrypto final {
public:
    // Starts one key derivation off the calling thread.
    using DeriveWorker = std::function<QFuture<QByteArray>(QByteArray passwordUtf8, QByteArray salt)>;

    // `clock` times the worker (none: the system clock); `worker` starts a derivation (none: the
    // thread pool running deriveKeyNow).
    explicit NoteCrypto(std::shared_ptr<Clock> clock = nullptr, DeriveWorker worker = {});

    static inline const QString kMarker = QStringLiteral("---encrypted---");
    static constexpr int kSaltBytes = 16;
    static constexpr int kNonceBytes = 12;
    static constexpr int kTagBytes = 16;
    static constexpr int kKeyBytes = 32;
    static constexpr int kIterations = 100000;
    static constexpr std::chrono::milliseconds kWorkerLimit { 5000 };

    // The envelope of `text`. An envelope is returned as it is; without `salt` a new 16-byte one is
    // drawn, a given salt is used whatever its length. Every call draws a new nonce.
    QCoro::Task<QString> encrypt(QString text, QString password, std::optional<QByteArray> salt = std::nullopt) const;
    // The plain text of an envelope; a text that is not encrypted is returned as it is.
    QCoro::Task<QString> decrypt(QString text, QString password) const;
    // Whether the text starts with the marker line (the rule stored files are recognised by).
    static bool isEncrypted(const QString& text);
    // Whether the text is encrypted and parses as a whole envelope (a salt, and a body long enough for
    // its nonce and tag). A note that is encrypted but no envelope is a plain text that happens to
    // begin with the marker line: decrypting it fails with a format error, before any key is derived.
    static bool isEnvelope(const QString& text);
    // The key of a password and salt (the same as `encrypt` and `decrypt` derive), so a caller can
    // keep the key instead of the password.
    QCoro::Task<QByteArray> deriveKey(QString password, QByteArray salt) const;
    // The envelope of `text` under a key from `deriveKey` and its salt; an envelope is returned as
    // it is. Synchronous: no derivation.
    static QString encryptWithKey(const QString& text, const QByteArray& key, const QByteArray& salt);
    // The plain text of an envelope under a key from `deriveKey`; none when the key does not open it
    // or the text is no envelope. Synchronous: no derivation.
    static std::optional<QString> decryptWithKey(const QString& text, const QByteArray& key);
    // The salt of an envelope, to encrypt an edited text again under the same key.
    static QByteArray extractSalt(const QString& text);

    // PBKDF2 itself, synchronous: what the worker runs.
    static QByteArray deriveKeyNow(const QByteArray& passwordUtf8, const QByteArray& salt);

    struct Keys;

private:
    std::shared_ptr<Keys> _keys;
};

} // namespace kestrine
