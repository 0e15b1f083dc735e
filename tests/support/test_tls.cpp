/*
 * Makes throwaway TLS certificates in memory with OpenSSL and hands them on as PEM or as Qt
 * certificates. The authority first signs itself; its key and certificate then stay in Keys and
 * sign each server certificate that issue() makes. Both kinds go through makeCertificate, where a
 * null issuer selects the authority's extensions. Clients accept the issued certificates once the
 * authority is in Qt's default configuration, which has to happen before they take their
 * configuration from it.
 */
#include "support/test_tls.h"

#include <QSslConfiguration>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace kestrine::test {

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        throw std::runtime_error(std::string("test TLS: ") + what);
    }
}

void addExtension(X509* cert, X509V3_CTX* ctx, int nid, const QByteArray& value)
{
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, ctx, nid, value.constData());
    check(extension != nullptr, "extension");
    // X509_add_ext stores a copy, at the end for position -1, so the extension made here is still
    // ours to free.
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

// A certificate for `key`, signed by the issuer (itself when there is none).
X509* makeCertificate(
    EVP_PKEY* key, const QByteArray& commonName, X509* issuer, EVP_PKEY* issuerKey, const QByteArray& altNames)
{
    X509* cert = X509_new();
    check(cert != nullptr, "X509_new");
    // Versions count from zero, so 2 means X.509 v3, the version that may carry extensions.
    X509_set_version(cert, 2);
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    // Clears the top bit so that the serial fits eight bytes as a positive DER integer: a first
    // byte of 0xff becomes 0x7f.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert));
    BN_free(number);
    // Starts an hour in the past, so a small clock difference doesn't make the certificate not yet
    // valid. The end counts from now, not from that start.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(
        name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName.constData()), -1, -1, 0);
    // Copies the name, so the subject must be filled in before a self-signed certificate takes it
    // as its issuer.
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The extensions below read from this context: "hash" digests the subject's public key, set
    // above, and "keyid" copies the issuer's key identifier, which the authority got from its own
    // "hash".
    X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    const bool isAuthority = issuer == nullptr;
    addExtension(cert, &ctx, NID_basic_constraints, isAuthority ? "critical,CA:TRUE" : "critical,CA:FALSE");
    addExtension(cert, &ctx, NID_key_usage,
        isAuthority ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyEncipherment");
    addExtension(cert, &ctx, NID_subject_key_identifier, "hash");
    if (!isAuthority) {
        addExtension(cert, &ctx, NID_authority_key_identifier, "keyid:always");
        addExtension(cert, &ctx, NID_ext_key_usage, "serverAuth");
        addExtension(cert, &ctx, NID_subject_alt_name, altNames);
    }
    // Signing comes last because the signature covers all fields and extensions; a later change
    // would invalidate it. X509_sign returns the signature's size, or 0 on failure.
    check(X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "X509_sign");
    return cert;
}

QByteArray toPem(X509* cert)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // The data still belongs to the BIO, so it is copied before the BIO is freed.
    QByteArray pem(data, int(size));
    BIO_free(bio);
    return pem;
}

QByteArray toPem(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    // No cipher and no passphrase: the key is written unencrypted, so a server can load it without
    // a prompt.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, int(size));
    BIO_free(bio);
    return pem;
}

} // namespace

struct TestCertificateAuthority::Keys {
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    // Both free functions accept null, so this also works when construction stopped before the
    // certificate was made.
    ~Keys()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

TestCertificateAuthority::TestCertificateAuthority()
    : _keys(std::make_unique<Keys>())
{
    _keys->key = EVP_EC_gen("P-256");
    check(_keys->key != nullptr, "EVP_EC_gen");
    _keys->cert = makeCertificate(_keys->key, "Kestrine Test CA", nullptr, nullptr, {});
}

TestCertificateAuthority::~TestCertificateAuthority() = default;

TlsCredentials TestCertificateAuthority::issue(const QStringList& dnsNames, const QStringList& ipAddresses) const
{
    QStringList altNames;
    for (const QString& name : dnsNames) {
        altNames.append(QStringLiteral("DNS:") + name);
    }
    for (const QString& address : ipAddresses) {
        altNames.append(QStringLiteral("IP:") + address);
    }
    EVP_PKEY* key = EVP_EC_gen("P-256");
    check(key != nullptr, "EVP_EC_gen");
    // The common name is the first DNS name, or the first address when there are no DNS names.
    const QByteArray commonName = dnsNames.isEmpty() ? ipAddresses.value(0).toUtf8() : dnsNames.first().toUtf8();
    X509* cert = makeCertificate(key, commonName, _keys->cert, _keys->key, altNames.join(QLatin1Char(',')).toUtf8());
    TlsCredentials credentials { toPem(cert), toPem(key) };
    X509_free(cert);
    EVP_PKEY_free(key);
    return credentials;
}

QSslCertificate TestCertificateAuthority::certificate() const
{
    return QSslCertificate(toPem(_keys->cert), QSsl::Pem);
}

void TestCertificateAuthority::trustInThisProcess() const
{
    // Extends a copy of the current default, so the authorities and settings already in it stay.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(certificate());
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace kestrine::test
