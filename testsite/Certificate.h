// Certificates for the loopback test servers, made at start with OpenSSL: a self-signed one, or one that a
// private certificate authority of a test signs.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "base/Failure.h"

namespace ostrel::testsite {

class Certificate {
public:
    struct Request {
        // The authority that signs it; none for a self-signed certificate.
        const Certificate* issuer = nullptr;
        // A certificate authority (it may sign others); a self-signed one is always its own.
        bool authority = false;
        std::string commonName = "127.0.0.1";
        // subjectAltName; empty for none (an authority names no server).
        std::string alternativeNames = "IP:127.0.0.1,DNS:localhost";
        // Validity relative to now.
        std::chrono::seconds notBefore = std::chrono::hours(-1);
        std::chrono::seconds notAfter = std::chrono::hours(24);
    };

    // Valid for a day for 127.0.0.1 and localhost, its own authority.
    [[nodiscard]] static Result<Certificate> create();
    [[nodiscard]] static Result<Certificate> create(const Request& request);

    X509* x509() const { return certificate_.get(); }
    EVP_PKEY* key() const { return key_.get(); }
    std::string pem() const;

private:
    struct FreeX509 {
        void operator()(X509* certificate) const { X509_free(certificate); }
    };
    struct FreeKey {
        void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    };

    std::unique_ptr<X509, FreeX509> certificate_;
    std::unique_ptr<EVP_PKEY, FreeKey> key_;
};

} // namespace ostrel::testsite
