#include "session/WebContext.h"

#include <vector>

#include "base/Url.h"

namespace ostrel {
namespace {

// A host setting may carry ":port"; certificate exceptions are per host name.
std::string hostName(const std::string& host) {
    auto colon = host.rfind(':');
    return colon == std::string::npos ? host : host.substr(0, colon);
}

} // namespace

WebContext::WebContext(const Settings& settings) : world_(settings.scriptWorld) {
    g_autofree char* data = g_build_filename(g_get_user_data_dir(), settings.appId.c_str(), "web", nullptr);
    g_autofree char* cache = g_build_filename(g_get_user_cache_dir(), settings.appId.c_str(), "web", nullptr);
    session_ = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new(data, cache));
    // Certificate errors always fail the load; the only exception is the bundle the settings name, and
    // only for the hosts the settings name.
    webkit_network_session_set_tls_errors_policy(session_.get(), WEBKIT_TLS_ERRORS_POLICY_FAIL);
    if (settings.trustedCertificates.empty()) {
        return;
    }
    g_autoptr(GError) error = nullptr;
    GList* certificates = g_tls_certificate_list_new_from_file(settings.trustedCertificates.c_str(), &error);
    std::vector<std::string> hosts{settings.staticHost,    settings.githubWebHost,     settings.githubApiHost,
                                   settings.githubRawHost, settings.githubArchiveHost, settings.signInHost};
    hosts.insert(hosts.end(), settings.paymentHosts.begin(), settings.paymentHosts.end());
    if (auto origin = Url::parse(settings.siteOrigin); origin && origin->host()) {
        hosts.push_back(*origin->host());
    }
    for (GList* item = certificates; item != nullptr; item = item->next) {
        for (const auto& host : hosts) {
            webkit_network_session_allow_tls_certificate_for_host(
                session_.get(), G_TLS_CERTIFICATE(item->data), hostName(host).c_str());
        }
    }
    g_list_free_full(certificates, g_object_unref);
}

} // namespace ostrel
