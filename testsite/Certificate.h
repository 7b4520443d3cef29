// A self-signed certificate for the loopback test site, made at start with OpenSSL.
#pragma once

#include <memory>
#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "base/Failure.h"

namespace ostrel::testsite {

class Certificate {
public:
    // Valid for a day for 127.0.0.1 and localhost.
    [[nodiscard]] static Result<Certificate> create();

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
