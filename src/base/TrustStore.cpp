#include "base/TrustStore.h"

#include <sys/stat.h>

#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/x509_vfy.h>

namespace ostrel {
namespace {

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What tells one version of a file from another without reading it.
using Identity = std::tuple<dev_t, ino_t, off_t, std::int64_t, long>;

Identity identity(const std::string& path) {
    struct stat status {};
    if (path.empty() || ::stat(path.c_str(), &status) != 0) {
        return {};
    }
    return {status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
}

struct X509InfoStackFree {
    void operator()(STACK_OF(X509_INFO) * stack) const { sk_X509_INFO_pop_free(stack, X509_INFO_free); }
};
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// Adds every certificate and revocation list of the PEM text, as libcurl does with a CA blob; the number
// of certificates added.
int addPem(X509_STORE* store, const std::string& pem) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    if (!bio) {
        return 0;
    }
    std::unique_ptr<STACK_OF(X509_INFO), X509InfoStackFree> items(
        PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, nullptr));
    if (!items) {
        return 0;
    }
    int added = 0;
    for (int index = 0; index < sk_X509_INFO_num(items.get()); ++index) {
        const X509_INFO* item = sk_X509_INFO_value(items.get(), index);
        if (item->x509 != nullptr) {
            if (X509_STORE_add_cert(store, item->x509) != 1) {
                return 0;
            }
            ++added;
        }
        if (item->crl != nullptr && X509_STORE_add_crl(store, item->crl) != 1) {
            return 0;
        }
    }
    return added;
}

Failure badFile(std::string detail) {
    return Failure::transport(std::move(detail), CURLE_SSL_CACERT_BADFILE);
}

} // namespace

TrustStore::~TrustStore() {
    X509_STORE_free(store_);
}

Result<std::shared_ptr<const TrustStore>> TrustStore::forFiles(const std::string& systemBundle,
                                                               const std::string& extra) {
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    const std::string bundle = !systemBundle.empty() ? systemBundle : (curl->cainfo ? curl->cainfo : "");
    const std::string folder = curl->capath != nullptr ? curl->capath : "";

    using Key = std::tuple<std::string, Identity, std::string, Identity>;
    static std::mutex mutex;
    static std::map<Key, std::shared_ptr<const TrustStore>> made;
    const Key key{bundle, identity(bundle), extra, identity(extra)};
    // Held while parsing, so that threads asking at once parse once.
    std::lock_guard lock(mutex);
    if (auto found = made.find(key); found != made.end()) {
        return found->second;
    }

    std::string pem;
    if (auto system = bundle.empty() ? std::nullopt : readFile(bundle)) {
        pem = std::move(*system) + "\n";
    } else if (extra.empty()) {
        return fail(badFile("cannot read the certificate bundle " + bundle));
    }
    if (!extra.empty()) {
        auto added = readFile(extra);
        if (!added) {
            return fail(badFile("cannot read the trusted certificates file " + extra));
        }
        pem += *added;
    }

    // Asked before the folder below, so that a name the files hold is answered with all of the files'
    // certificates of that name, exactly as when the store is filled with the whole text at once.
    std::shared_ptr<TrustStore> trust(new TrustStore(X509_STORE_new(), CertificateBundle::of(pem)));
    X509_STORE* store = trust->store();
    if (store == nullptr || (trust->bundle_ ? !trust->bundle_->serve(store) : addPem(store, pem) == 0)) {
        return fail(badFile("no usable certificate in " + bundle + (extra.empty() ? "" : " and " + extra)));
    }
    // The folder of hashed certificates is looked up lazily too, certificate by certificate, as libcurl's
    // own default does; it costs nothing until a chain needs it.
    if (!folder.empty()) {
        X509_STORE_load_path(store, folder.c_str());
    }
    // The verification flags libcurl sets on the store it would have made itself.
    X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    made.emplace(key, trust);
    return trust;
}

} // namespace ostrel
