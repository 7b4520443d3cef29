/*
 * Lets a web session accept a certificate that verifies against a configured bundle, but only for
 * hosts named in the settings. The constructor builds the list of host and port pairs and opens
 * the bundle as a GIO database; admit checks a URI and certificate against both before adding an
 * exception to the session. Without a usable database, admit refuses everything.
 */
#include "webkit/CertificateTrust.h"

#include <algorithm>
#include <charconv>

#include "base/Text.h"
#include "base/Url.h"

namespace ostrel {

CertificateTrust::CertificateTrust(const Settings& settings) : bundle_(settings.trustedCertificates) {
    std::vector<std::string> hosts{settings.staticHost,    settings.githubWebHost,     settings.githubApiHost,
                                   settings.githubRawHost, settings.githubArchiveHost, settings.signInHost};
    hosts.insert(hosts.end(), settings.paymentHosts.begin(), settings.paymentHosts.end());
    for (const auto& host : hosts) {
        // A host setting may carry ":port".
        const auto colon = host.rfind(':');
        // Port 443 stands unless digits follow the colon: "Example.test:8443" becomes
        // "example.test" with 8443, while "example.test" keeps 443.
        Host entry{text::lowercased(host.substr(0, colon)), 443};
        if (colon != std::string::npos) {
            std::from_chars(host.data() + colon + 1, host.data() + host.size(), entry.port);
        }
        hosts_.push_back(std::move(entry));
    }
    if (auto origin = Url::parse(settings.siteOrigin); origin && origin->host()) {
        hosts_.push_back({text::lowercased(*origin->host()), origin->port().value_or(443)});
    }
    if (!bundle_.empty()) {
        g_autoptr(GError) error = nullptr;
        database_ = GObjectPtr<GTlsDatabase>::adopt(g_tls_file_database_new(bundle_.c_str(), &error));
    }
}

std::vector<std::string> CertificateTrust::hostNames() const {
    std::vector<std::string> names;
    for (const auto& host : hosts_) {
        names.push_back(host.name);
    }
    return names;
}

// The caller owns the returned list and its certificates; null means no bundle is set or the file
// could not be read.
GList* CertificateTrust::bundleCertificates() const {
    if (bundle_.empty()) {
        return nullptr;
    }
    g_autoptr(GError) error = nullptr;
    return g_tls_certificate_list_new_from_file(bundle_.c_str(), &error);
}

bool CertificateTrust::names(const std::string& name, int port) const {
    return std::ranges::any_of(hosts_,
                               [&](const Host& host) { return host.name == name && host.port == port; });
}

bool CertificateTrust::admit(WebKitNetworkSession* session, const std::string& uri,
                             GTlsCertificate* certificate) {
    const auto url = Url::parse(uri);
    if (!database_ || certificate == nullptr || !url || url->scheme() != "https" || !url->host()) {
        return false;
    }
    const auto name = text::lowercased(*url->host());
    const int port = url->port().value_or(443);
    if (!names(name, port)) {
        return false;
    }
    // Passing the identity makes the verification cover the host name as well as the chain, so a
    // bundle certificate issued for another host is refused.
    g_autoptr(GSocketConnectable) identity = g_network_address_new(name.c_str(), static_cast<guint16>(port));
    g_autoptr(GError) error = nullptr;
    const GTlsCertificateFlags problems =
        g_tls_database_verify_chain(database_.get(), certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER,
                                    identity, nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, &error);
    if (error != nullptr || problems != 0) {
        return false;
    }
    g_autofree char* pem = nullptr;
    g_object_get(certificate, "certificate-pem", &pem, nullptr);
    // Recorded only after every check has passed, so a refused attempt leaves no entry. A repeat
    // of the same name and certificate answers false, which keeps a caller that retries on true
    // from looping.
    if (pem == nullptr || !admitted_.emplace(name, pem).second) {
        return false;
    }
    webkit_network_session_allow_tls_certificate_for_host(session, certificate, name.c_str());
    return true;
}

} // namespace ostrel
