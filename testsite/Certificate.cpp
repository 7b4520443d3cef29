/*
 * Builds an X.509 certificate around a fresh P-256 key and signs it with SHA-256, using that same
 * key or the key of the request's issuer. Names, dates, public key and extensions go in before the
 * signature, which covers them. A result owns its certificate and key, so it can in turn be the
 * issuer of a later one; create only reads the issuer.
 */
#include "Certificate.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

namespace ostrel::testsite {

Result<Certificate> Certificate::create() {
    return create(Request{});
}

Result<Certificate> Certificate::create(const Request& request) {
    Certificate out;
    out.key_.reset(EVP_EC_gen("P-256"));
    out.certificate_.reset(X509_new());
    X509* certificate = out.certificate_.get();
    if (!out.key_ || certificate == nullptr) {
        return fail(Failure::transport("cannot create a key"));
    }
    // X.509 counts versions from zero, so 2 means version 3, the one that allows extensions.
    X509_set_version(certificate, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the DER integer within 16 bytes: a first byte of 0xff becomes
    // 0x7f and needs no zero byte before it.
    serial[0] &= 0x7f;
    BIGNUM* number = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate));
    BN_free(number);
    X509_gmtime_adj(X509_getm_notBefore(certificate), static_cast<long>(request.notBefore.count()));
    X509_gmtime_adj(X509_getm_notAfter(certificate), static_cast<long>(request.notAfter.count()));
    X509_set_pubkey(certificate, out.key_.get());
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(request.commonName.c_str()), -1, -1, 0);
    X509* issuer = request.issuer ? request.issuer->x509() : certificate;
    EVP_PKEY* signer = request.issuer ? request.issuer->key() : out.key_.get();
    X509_set_issuer_name(certificate, X509_get_subject_name(issuer));
    // A self-signed certificate is its own authority, so that a client can trust it as an extra CA bundle.
    const bool authority = request.authority || request.issuer == nullptr;
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The key identifiers are worked out from this context: "hash" from the subject's public key,
    // "keyid:always" from the issuer's certificate. The public key must therefore be set by now.
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    const auto add = [&](int nid, const std::string& value) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
        const bool added = extension != nullptr && X509_add_ext(certificate, extension, -1) == 1;
        // X509_add_ext stores a copy, so the extension is freed here whether or not it was added.
        X509_EXTENSION_free(extension);
        return added;
    };
    bool made = add(NID_basic_constraints, authority ? "critical,CA:TRUE" : "critical,CA:FALSE") &&
                add(NID_key_usage,
                    authority ? "critical,digitalSignature,keyCertSign" : "critical,digitalSignature") &&
                add(NID_subject_key_identifier, "hash");
    if (!request.alternativeNames.empty()) {
        made = made && add(NID_subject_alt_name, request.alternativeNames) &&
               add(NID_ext_key_usage, "serverAuth");
    }
    if (request.issuer != nullptr) {
        made = made && add(NID_authority_key_identifier, "keyid:always");
    }
    if (!made || X509_sign(certificate, signer, EVP_sha256()) == 0) {
        return fail(Failure::transport("cannot sign the certificate"));
    }
    return out;
}

std::string Certificate::pem() const {
    BIO* memory = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(memory, certificate_.get());
    char* data = nullptr;
    long length = BIO_get_mem_data(memory, &data);
    // The bytes belong to the BIO, so they are copied before it is freed.
    std::string text(data, static_cast<size_t>(length));
    BIO_free(memory);
    return text;
}

} // namespace ostrel::testsite
