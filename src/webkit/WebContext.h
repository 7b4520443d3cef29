// The one persistent website data store shared by every window (cookies, local storage and cache
// survive restarts), with the certificates that the settings trust.
#pragma once

#include <functional>
#include <string>

#include <webkit/webkit.h>

#include "base/Settings.h"
#include "webkit/CertificateTrust.h"
#include "webkit/GObjectPtr.h"

namespace ostrel {

class WebContext {
public:
    // Data and cache live under the XDG data and cache homes, in folders named after the application id.
    explicit WebContext(const Settings& settings);

    WebKitNetworkSession* session() const { return session_.get(); }
    const std::string& world() const { return world_; }
    // Trust in the bundle's certificate authorities, for the load failures of every web view.
    CertificateTrust& trust() { return trust_; }
    // Empties the memory and disk caches, then calls `done` on the main thread. Cookies and local storage
    // stay: they hold the login and the page drafts.
    void clearCaches(std::function<void()> done);

private:
    CertificateTrust trust_;
    GObjectPtr<WebKitNetworkSession> session_;
    std::string world_;
};

} // namespace ostrel
