// The test site's self-signed certificate for 127.0.0.1 and localhost, made when a test starts and
// written to a temporary PEM file that the client trusts through `trustedCertificates`.
#pragma once

#include <filesystem>
#include <memory>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include "Certificate.h"

namespace ostrel::test {

class TestCertificate {
public:
    // A fresh key and certificate; the PEM file is removed with the object.
    TestCertificate();
    // `generated` (for example one a private authority signed), written to its PEM file.
    explicit TestCertificate(testsite::Certificate generated);
    ~TestCertificate();
    TestCertificate(const TestCertificate&) = delete;
    TestCertificate& operator=(const TestCertificate&) = delete;

    // The one certificate of this process, shared by every test server unless a test asks for another.
    static const TestCertificate& shared();

    const testsite::Certificate& generated() const { return generated_; }
    X509* certificate() const { return generated_.x509(); }
    EVP_PKEY* key() const { return generated_.key(); }
    // The certificate in PEM form, ready for `trustedCertificates`.
    const std::filesystem::path& pemPath() const { return pemPath_; }

private:
    testsite::Certificate generated_;
    std::filesystem::path pemPath_;
};

} // namespace ostrel::test
