#pragma once

// The system's OpenSSL crypto library, loaded the first time a caller needs it rather than with
// the application library: it is large (its load took a third of the library's), and nothing on
// the way to the first page uses it. Only the functions the application calls are looked up.

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace kestrine::platform {

struct OpenSslCrypto {
    decltype(&EVP_CIPHER_CTX_new) cipherContextNew;
    decltype(&EVP_CIPHER_CTX_free) cipherContextFree;
    decltype(&EVP_CIPHER_CTX_ctrl) cipherContextControl;
    decltype(&EVP_aes_256_gcm) aes256Gcm;
    decltype(&EVP_EncryptInit_ex) encryptInit;
    decltype(&EVP_EncryptUpdate) encryptUpdate;
    decltype(&EVP_EncryptFinal_ex) encryptFinal;
    decltype(&EVP_DecryptInit_ex) decryptInit;
    decltype(&EVP_DecryptUpdate) decryptUpdate;
    decltype(&EVP_DecryptFinal_ex) decryptFinal;
    decltype(&EVP_sha256) sha256;
    decltype(&PKCS5_PBKDF2_HMAC) pbkdf2Hmac;
    decltype(&RAND_bytes) randomBytes;
};

// The library's functions, or null when the library or one of them cannot be loaded. Loaded once,
// on the first call from any thread, and kept until the program ends.
const OpenSslCrypto* openSslCrypto();

} // namespace kestrine::platform
