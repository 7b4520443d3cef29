#include "base/CertificateBundle.h"

#include <cstring>

#include <openssl/asn1.h>
#include <openssl/err.h>
#include <openssl/pem.h>

namespace ostrel {
namespace {

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// Drops the errors that OpenSSL queues on this thread while it lives, and only those: reading to the end
// of a text or skipping a damaged block is no error for whoever reads the queue next (libcurl after a
// handshake).
class ErrorsDropped {
public:
    ErrorsDropped() { ERR_set_mark(); }
    ~ErrorsDropped() { ERR_pop_to_mark(); }
    ErrorsDropped(const ErrorsDropped&) = delete;
    ErrorsDropped& operator=(const ErrorsDropped&) = delete;
};

// Steps over one DER element at `at`, none of whose bytes may lie past `end`; false when it is malformed.
// `tag` and `kind` receive its tag and class.
bool skip(const unsigned char*& at, const unsigned char* end, int& tag, int& kind) {
    long length = 0;
    const int shape = ASN1_get_object(&at, &length, &tag, &kind, end - at);
    if ((shape & 0x80) != 0 || (shape & 1) != 0 || length > end - at)
        return false;
    at += length;
    return true;
}

// Enters the SEQUENCE at `at`, which must end exactly at `end`.
bool enter(const unsigned char*& at, const unsigned char* end) {
    long length = 0;
    int tag = 0;
    int kind = 0;
    const int shape = ASN1_get_object(&at, &length, &tag, &kind, end - at);
    return shape == V_ASN1_CONSTRUCTED && tag == V_ASN1_SEQUENCE && kind == V_ASN1_UNIVERSAL &&
           length == end - at;
}

// The subject of a DER certificate, read without decoding anything else of it:
// Certificate ::= SEQUENCE { tbsCertificate SEQUENCE { [0] version OPTIONAL, serialNumber, signature,
// issuer, validity, subject, ... }, ... }.
X509_NAME* subjectOf(const std::string& der) {
    const auto* at = reinterpret_cast<const unsigned char*>(der.data());
    const auto* end = at + der.size();
    if (!enter(at, end))
        return nullptr;
    const unsigned char* tbs = at;
    int tag = 0;
    int kind = 0;
    if (!skip(at, end, tag, kind))
        return nullptr;
    const unsigned char* tbsEnd = at;
    at = tbs;
    if (!enter(at, tbsEnd))
        return nullptr;
    const unsigned char* field = at;
    if (!skip(at, tbsEnd, tag, kind))
        return nullptr;
    if (kind == V_ASN1_CONTEXT_SPECIFIC && tag == 0) // the version; the serial number follows
        field = at;
    at = field;
    for (int before = 0; before < 4; ++before) // serial number, signature, issuer, validity
        if (!skip(at, tbsEnd, tag, kind))
            return nullptr;
    const unsigned char* subject = at;
    if (!skip(at, tbsEnd, tag, kind) || tag != V_ASN1_SEQUENCE)
        return nullptr;
    const unsigned char* read = subject;
    X509_NAME* name = d2i_X509_NAME(nullptr, &read, at - subject);
    if (name != nullptr && read != at) {
        X509_NAME_free(name);
        return nullptr;
    }
    return name;
}

} // namespace

std::unique_ptr<CertificateBundle> CertificateBundle::of(const std::string& pem) {
    const ErrorsDropped dropped;
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio)
        return nullptr;
    std::unique_ptr<CertificateBundle> bundle(new CertificateBundle);
    for (;;) {
        char* name = nullptr;
        char* header = nullptr;
        unsigned char* data = nullptr;
        long length = 0;
        const bool read = PEM_read_bio(bio.get(), &name, &header, &data, &length) == 1;
        const bool certificate =
            read && std::strcmp(name, PEM_STRING_X509) == 0 && header != nullptr && header[0] == '\0';
        std::string der = certificate ? std::string(reinterpret_cast<const char*>(data), length) : "";
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_free(data);
        if (!read) {
            // The text ends when no further block starts; any other error is a damaged block.
            const unsigned long error = ERR_peek_last_error();
            const bool ended =
                ERR_GET_LIB(error) == ERR_LIB_PEM && ERR_GET_REASON(error) == PEM_R_NO_START_LINE;
            if (!ended || bundle->entries_.empty())
                return nullptr;
            break;
        }
        if (!certificate)
            return nullptr;
        X509_NAME* subject = subjectOf(der);
        if (subject == nullptr)
            return nullptr;
        bundle->entries_.push_back({std::move(der), subject});
    }
    return bundle;
}

CertificateBundle::~CertificateBundle() {
    for (auto& entry : entries_)
        X509_NAME_free(entry.subject);
    X509_LOOKUP_meth_free(method_);
}

bool CertificateBundle::serve(X509_STORE* store) {
    if (method_ == nullptr) {
        method_ = X509_LOOKUP_meth_new("certificate bundle");
        if (method_ == nullptr || X509_LOOKUP_meth_set_get_by_subject(method_, &lookUp) != 1)
            return false;
    }
    X509_LOOKUP* lookup = X509_STORE_add_lookup(store, method_);
    return lookup != nullptr && X509_LOOKUP_set_method_data(lookup, this) == 1;
}

int CertificateBundle::lookUp(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name,
                              X509_OBJECT* found) {
    auto* bundle = static_cast<CertificateBundle*>(X509_LOOKUP_get_method_data(lookup));
    return type == X509_LU_X509 && bundle != nullptr &&
                   bundle->find(X509_LOOKUP_get_store(lookup), name, found)
               ? 1
               : 0;
}

bool CertificateBundle::find(X509_STORE* store, const X509_NAME* name, X509_OBJECT* found) {
    bool named = false;
    {
        std::lock_guard lock(mutex_);
        for (auto& entry : entries_) {
            if (X509_NAME_cmp(entry.subject, name) != 0)
                continue;
            named = true;
            if (entry.decoded)
                continue;
            entry.decoded = true;
            const ErrorsDropped dropped;
            const auto* der = reinterpret_cast<const unsigned char*>(entry.der.data());
            X509* certificate = d2i_X509(nullptr, &der, static_cast<long>(entry.der.size()));
            if (certificate != nullptr)
                X509_STORE_add_cert(store, certificate); // the store takes its own reference
            X509_free(certificate);
        }
    }
    if (!named)
        return false;
    // The answer names the store's own copy (another connection may have added it meanwhile) and borrows
    // the store's reference: the caller takes one of its own, as with OpenSSL's folder lookup.
    if (X509_STORE_lock(store) != 1)
        return false;
    X509_OBJECT* held = X509_OBJECT_retrieve_by_subject(X509_STORE_get0_objects(store), X509_LU_X509, name);
    X509* certificate = held != nullptr ? X509_OBJECT_get0_X509(held) : nullptr;
    const bool set = certificate != nullptr && X509_OBJECT_set1_X509(found, certificate) == 1;
    X509_STORE_unlock(store);
    if (set)
        X509_free(certificate);
    return set;
}

} // namespace ostrel
