/*
 * Makes a P-256 key and a certificate signed with that same key, then writes the certificate,
 * without the key, to a PEM file. The constructor fills in the fields and extensions before it
 * signs, because the signature covers them all. A failed check throws, while the destructor
 * ignores errors from removing the file.
 */
#include "support/TestCertificate.h"

#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace ostrel::test {
namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string("test certificate: ") + what);
    }
}

void addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Issuer and subject are the same certificate, as it signs itself.
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    require(extension != nullptr, "extension");
    X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
}

} // namespace

TestCertificate::TestCertificate() {
    key_.reset(EVP_EC_gen("P-256"));
    require(key_ != nullptr, "key");
    certificate_.reset(X509_new());
    X509* x = certificate_.get();
    // The field counts from zero, so 2 means X.509 version 3, which extensions need.
    X509_set_version(x, 2);
    static std::atomic<long> serial{1};
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
    // Valid from an hour ago, so a clock slightly behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 7 * 24 * 3600);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    X509_set_issuer_name(x, name);
    X509_set_pubkey(x, key_.get());
    addExtension(x, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(x, NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(x, NID_ext_key_usage, "serverAuth");
    // "hash" is computed from the public key, which therefore has to be set before this.
    addExtension(x, NID_subject_key_identifier, "hash");
    addExtension(x, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    require(X509_sign(x, key_.get(), EVP_sha256()) > 0, "signature");

    static std::atomic<int> counter{0};
    // The process id separates test programs running at once, the counter the certificates within
    // one.
    pemPath_ = std::filesystem::temp_directory_path() /
               ("ostrel-test-ca-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + ".pem");
    FILE* file = std::fopen(pemPath_.c_str(), "wb");
    require(file != nullptr, "PEM file");
    const bool written = PEM_write_X509(file, x) == 1;
    // Closed before the result is checked, so a throw does not leave the file open.
    std::fclose(file);
    require(written, "PEM write");
}

TestCertificate::~TestCertificate() {
    std::error_code ignored;
    std::filesystem::remove(pemPath_, ignored);
}

const TestCertificate& TestCertificate::shared() {
    static const TestCertificate certificate;
    return certificate;
}

} // namespace ostrel::test
