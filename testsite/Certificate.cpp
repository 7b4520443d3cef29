#include "Certificate.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace ostrel::testsite {
namespace {

bool addExtension(X509* certificate, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) {
        return false;
    }
    bool added = X509_add_ext(certificate, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

} // namespace

Result<Certificate> Certificate::create() {
    Certificate out;
    out.key_.reset(EVP_EC_gen("P-256"));
    out.certificate_.reset(X509_new());
    X509* certificate = out.certificate_.get();
    if (!out.key_ || certificate == nullptr) {
        return fail(Failure::transport("cannot create a key"));
    }
    X509_set_version(certificate, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate));
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, out.key_.get());
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    // Its own authority, so that a client can trust it as an extra CA bundle.
    if (!addExtension(certificate, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost") ||
        !addExtension(certificate, NID_basic_constraints, "critical,CA:TRUE") ||
        !addExtension(certificate, NID_key_usage, "critical,digitalSignature,keyCertSign") ||
        !addExtension(certificate, NID_ext_key_usage, "serverAuth") ||
        !addExtension(certificate, NID_subject_key_identifier, "hash") ||
        X509_sign(certificate, out.key_.get(), EVP_sha256()) == 0) {
        return fail(Failure::transport("cannot sign the certificate"));
    }
    return out;
}

std::string Certificate::pem() const {
    BIO* memory = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(memory, certificate_.get());
    char* data = nullptr;
    long length = BIO_get_mem_data(memory, &data);
    std::string text(data, static_cast<size_t>(length));
    BIO_free(memory);
    return text;
}

} // namespace ostrel::testsite
