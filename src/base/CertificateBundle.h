// The certificates of a PEM bundle held as their encoded bytes and subject names, each decoded only when
// a chain asks for a certificate of its name. OpenSSL 3 spends most of a bundle's parse decoding public
// keys, about a third of a millisecond per certificate, and a chain needs one or two of the system's
// hundred and fifty.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <openssl/x509_vfy.h>

namespace ostrel {

class CertificateBundle {
public:
    // None unless `pem` holds at least one certificate and nothing else than certificate blocks whose
    // subject can be read; a bundle with revocation lists, trust settings or a damaged block is for the
    // caller to parse as a whole.
    static std::unique_ptr<CertificateBundle> of(const std::string& pem);

    ~CertificateBundle();
    CertificateBundle(const CertificateBundle&) = delete;
    CertificateBundle& operator=(const CertificateBundle&) = delete;

    // Makes `store` ask this bundle first for the certificates of a name that it does not hold yet: all
    // of the bundle's certificates of that name then join the store, as if the store had been filled
    // with the whole bundle. This bundle must outlive `store`.
    [[nodiscard]] bool serve(X509_STORE* store);

private:
    struct Entry {
        std::string der;
        X509_NAME* subject; // owned: freed with the bundle
        bool decoded = false;
    };

    CertificateBundle() = default;
    static int lookUp(X509_LOOKUP* lookup, X509_LOOKUP_TYPE type, const X509_NAME* name, X509_OBJECT* found);
    bool find(X509_STORE* store, const X509_NAME* name, X509_OBJECT* found);

    std::vector<Entry> entries_;
    std::mutex mutex_;                     // connections of several threads may ask at once
    X509_LOOKUP_METHOD* method_ = nullptr; // owned
};

} // namespace ostrel
