// The certificate authorities that TLS connections trust, read once per process and shared by every
// connection: parsing the whole system bundle costs tens of milliseconds of CPU, far more than a
// handshake, so its certificates are decoded only as chains ask for them.
#pragma once

#include <memory>
#include <string>

#include <openssl/x509.h>

#include "base/CertificateBundle.h"
#include "base/Failure.h"

namespace ostrel {

class TrustStore {
public:
    // The system's authorities (`systemBundle`, or the bundle and folder libcurl was built with when it is
    // empty) plus those of the PEM file `extra` (none when empty). Made on the first call for these files
    // and shared by later calls until one of the files changes. Fails with a transport failure carrying
    // CURLE_SSL_CACERT_BADFILE when a named file cannot be read.
    [[nodiscard]] static Result<std::shared_ptr<const TrustStore>> forFiles(const std::string& systemBundle,
                                                                            const std::string& extra);

    ~TrustStore();
    TrustStore(const TrustStore&) = delete;
    TrustStore& operator=(const TrustStore&) = delete;

    // Unowned by the caller; a TLS context takes its own reference (SSL_CTX_set1_cert_store).
    X509_STORE* store() const { return store_; }

private:
    TrustStore(X509_STORE* store, std::unique_ptr<CertificateBundle> bundle)
        : store_(store), bundle_(std::move(bundle)) {}

    X509_STORE* store_; // owned: freed with this object
    // The certificates of the files, decoded as chains ask for them; none when the store holds them all.
    std::unique_ptr<CertificateBundle> bundle_;
};

} // namespace ostrel
