#pragma once

#include <QByteArray>
#include <QSslCertificate>
#include <QStringList>

#include <memory>

namespace kestrine::test {

// A server certificate and its private key, both PEM.
struct TlsCredentials {
    QByteArray certificatePem;
    QByteArray privateKeyPem;
};

// A certificate authority made for one test: a fresh P-256 key and a self-signed CA certificate
// that issues server certificates for the names a test asks for.
class TestCertificateAuthority final {
public:
    TestCertificateAuthority();
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    // A server certificate for these DNS names and IP addresses, valid for a week.
    TlsCredentials issue(
        const QStringList& dnsNames, const QStringList& ipAddresses = { QStringLiteral("127.0.0.1") }) const;
    QSslCertificate certificate() const;
    // Adds this CA to Qt's default TLS configuration, so every client of the process trusts it.
    void trustInThisProcess() const;

private:
    struct Keys;
    std::unique_ptr<Keys> _keys;
};

} // namespace kestrine::test
