// A self-signed certificate for 127.0.0.1 and localhost, made with OpenSSL when a test starts and
// written to a temporary PEM file that the client trusts through `trustedCertificates`.
#pragma once

#include <filesystem>
#include <memory>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace ostrel::test {

class TestCertificate {
public:
    // A fresh key and certificate; the PEM file is removed with the object.
    TestCertificate();
    ~TestCertificate();
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;

    // The one certificate of this process, shared by every test server unless a test asks for another.
    static const TestCertificate& shared();

    X509* certificate() const { return certificate_.get(); }
    EVP_PKEY* key() const { return key_.get(); }
    // The certificate in PEM form, ready for `trustedCertificates`.
    const std::filesystem::path& pemPath() const { return pemPath_; }

private:
    struct X509Deleter {
        void operator()(X509* x) const { X509_free(x); }
    };
    struct KeyDeleter {
        void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
    };
    std::unique_ptr<X509, X509Deleter> certificate_;
    std::unique_ptr<EVP_PKEY, KeyDeleter> key_;
    std::filesystem::path pemPath_;
};

} // namespace ostrel::test
