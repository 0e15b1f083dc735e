/*
 * Builds the table of OpenSSL functions when it is first asked for: loadFunctions opens the
 * library, resolveCryptoFunctions fills the pointers, and callers share the one table's address.
 */
#include "platform/openssl_crypto.h"

#include "platform/shared_library.h"

#include <optional>

namespace kestrine::platform {

namespace {

// The major version the headers describe: another one may lay out what these functions take
// differently.
constexpr int kCryptoLibraryVersion = 3;

bool resolveCryptoFunctions(SharedLibrary& library, OpenSslCrypto& crypto)
{
    // The chain stops at the first missing symbol; its false makes loadFunctions drop the pointers
    // already filled, so no caller gets a half-filled table.
    return library.resolve("EVP_CIPHER_CTX_new", crypto.cipherContextNew)
        && library.resolve("EVP_CIPHER_CTX_free", crypto.cipherContextFree)
        && library.resolve("EVP_CIPHER_CTX_ctrl", crypto.cipherContextControl)
        && library.resolve("EVP_aes_256_gcm", crypto.aes256Gcm)
        && library.resolve("EVP_EncryptInit_ex", crypto.encryptInit)
        && library.resolve("EVP_EncryptUpdate", crypto.encryptUpdate)
        && library.resolve("EVP_EncryptFinal_ex", crypto.encryptFinal)
        && library.resolve("EVP_DecryptInit_ex", crypto.decryptInit)
        && library.resolve("EVP_DecryptUpdate", crypto.decryptUpdate)
        && library.resolve("EVP_DecryptFinal_ex", crypto.decryptFinal) && library.resolve("EVP_sha256", crypto.sha256)
        && library.resolve("PKCS5_PBKDF2_HMAC", crypto.pbkdf2Hmac) && library.resolve("RAND_bytes", crypto.randomBytes);
}

} // namespace

const OpenSslCrypto* openSslCrypto()
{
    // A function-local static is initialised once even when threads arrive together: the others
    // wait for the first.
    static const std::optional<OpenSslCrypto> crypto
        = loadFunctions<OpenSslCrypto>(QStringLiteral("crypto"), kCryptoLibraryVersion, resolveCryptoFunctions);
    return crypto ? &*crypto : nullptr;
}

} // namespace kestrine::platform
