/*
 * Obtains a certificate and key, writes the certificate alone to a uniquely named PEM file in the
 * temporary directory, and removes that file on destruction. Both constructors end in the one that
 * writes the file.
 */
#include "support/TestCertificate.h"

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include <openssl/pem.h>

namespace ostrel::test {
namespace {

testsite::Certificate generate() {
    auto certificate = testsite::Certificate::create();
    if (!certificate) {
        throw std::runtime_error("test certificate: " + certificate.error().description());
    }
    return std::move(*certificate);
}

} // namespace

TestCertificate::TestCertificate() : TestCertificate(generate()) {}

TestCertificate::TestCertificate(testsite::Certificate generated) : generated_(std::move(generated)) {
    // The process id separates test processes running at once, the counter separates objects
    // within one.
    static std::atomic<int> counter{0};
    pemPath_ = std::filesystem::temp_directory_path() /
               ("ostrel-test-ca-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".pem");
    FILE* file = std::fopen(pemPath_.c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("test certificate: PEM file");
    }
    const bool written = PEM_write_X509(file, generated_.x509()) == 1;
    // Closed before the result is checked, so a failed write leaks no handle.
    std::fclose(file);
    if (!written) {
        throw std::runtime_error("test certificate: PEM write");
    }
}

TestCertificate::~TestCertificate() {
    // The error_code overload keeps the destructor from throwing.
    std::error_code ignored;
    std::filesystem::remove(pemPath_, ignored);
}

const TestCertificate& TestCertificate::shared() {
    // Built on first use.
    static const TestCertificate certificate;
    return certificate;
}

} // namespace ostrel::test
