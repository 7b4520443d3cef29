#include "session/WebContext.h"

namespace ostrel {

WebContext::WebContext(const Settings& settings) : trust_(settings), world_(settings.scriptWorld) {
    g_autofree char* data = g_build_filename(g_get_user_data_dir(), settings.appId.c_str(), "web", nullptr);
    g_autofree char* cache = g_build_filename(g_get_user_cache_dir(), settings.appId.c_str(), "web", nullptr);
    session_ = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new(data, cache));
    // Certificate errors always fail the load; the only exceptions are the certificates of the bundle the
    // settings name and those its authorities sign (CertificateTrust), and only for the hosts the settings
    // name.
    webkit_network_session_set_tls_errors_policy(session_.get(), WEBKIT_TLS_ERRORS_POLICY_FAIL);
    GList* certificates = trust_.bundleCertificates();
    for (GList* item = certificates; item != nullptr; item = item->next) {
        for (const auto& host : trust_.hostNames()) {
            webkit_network_session_allow_tls_certificate_for_host(
                session_.get(), G_TLS_CERTIFICATE(item->data), host.c_str());
        }
    }
    g_list_free_full(certificates, g_object_unref);
}

} // namespace ostrel
