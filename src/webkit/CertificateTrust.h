// Trust in the private certificate authorities of the `trustedCertificates` bundle, for the hosts the
// settings name only. WebKitGTK accepts only certificates given to it one by one, so a server certificate
// signed by a CA of the bundle first fails its load; this verifies the peer's chain against the bundle for
// the host's identity and, when it holds, allows exactly that certificate for that host.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include <webkit/webkit.h>

#include "base/Settings.h"
#include "webkit/GObjectPtr.h"

namespace ostrel {

class CertificateTrust {
public:
    explicit CertificateTrust(const Settings& settings);

    // The host names (without ports) of the settings' hosts and the site origin.
    std::vector<std::string> hostNames() const;
    // The certificates of the bundle (each owned by the list; free it with g_list_free_full).
    GList* bundleCertificates() const;

    // After a load of `uri` failed on `certificate`: when the host is one of the settings' hosts and the
    // chain verifies against the bundle for that host with no error at all, allows the certificate for the
    // host in `session` and returns true (the caller loads again). A certificate is admitted once per host,
    // so a load that fails again keeps its failure.
    bool admit(WebKitNetworkSession* session, const std::string& uri, GTlsCertificate* certificate);

private:
    struct Host {
        std::string name; // lower case
        int port = 443;
    };

    // One of the settings' hosts, with its port (443 when the setting names none).
    bool names(const std::string& name, int port) const;

    std::string bundle_;
    std::vector<Host> hosts_;
    GObjectPtr<GTlsDatabase> database_;
    std::set<std::pair<std::string, std::string>> admitted_; // host, certificate PEM
};

} // namespace ostrel
