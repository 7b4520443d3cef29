#include "webkit/WebContext.h"

#include <memory>
#include <string>
#include <utility>

#include "site/Site.h"

namespace ostrel {

namespace {

// The extension is the one built with this program: the installed copy next to an installed program,
// otherwise the build's own.
std::string extensionsFolder() {
    g_autofree char* program = g_file_read_link("/proc/self/exe", nullptr);
    if (program != nullptr && g_str_has_prefix(program, OSTREL_INSTALL_PREFIX "/")) {
        return OSTREL_WEB_EXTENSIONS_INSTALL_DIR;
    }
    return OSTREL_WEB_EXTENSIONS_BUILD_DIR;
}

} // namespace

WebContext::WebContext(const Settings& settings) : trust_(settings), world_(settings.scriptWorld) {
    std::string origin;
    if (auto site = Site::create(settings.siteOrigin, settings)) {
        origin = site->serializedOrigin();
    }
    // Every web process of the application starts with the frame guards of the extension. WebKit reads
    // the folder when it prepares its first web process, before initialize-web-process-extensions is
    // emitted, so it is set here and not in that signal.
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_set_web_process_extensions_directory(context, extensionsFolder().c_str());
    webkit_web_context_set_web_process_extensions_initialization_user_data(
        context, g_variant_new_string(origin.c_str()));
    g_autofree char* data = g_build_filename(g_get_user_data_dir(), settings.appId.c_str(), "web", nullptr);
    g_autofree char* cache = g_build_filename(g_get_user_cache_dir(), settings.appId.c_str(), "web", nullptr);
    session_ = GObjectPtr<WebKitNetworkSession>::adopt(webkit_network_session_new(data, cache));
    // The engine keeps cookies in memory only unless told where to store them: without this even a
    // sign-in meant to last is gone after a restart.
    g_autofree char* cookies = g_build_filename(data, "cookies.sqlite", nullptr);
    webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session_.get()),
                                                 cookies, WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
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

void WebContext::clearCaches(std::function<void()> done) {
    WebKitWebsiteDataManager* data = webkit_network_session_get_website_data_manager(session_.get());
    auto* pending = new std::function<void()>(std::move(done));
    webkit_website_data_manager_clear(
        data, WebKitWebsiteDataTypes(WEBKIT_WEBSITE_DATA_MEMORY_CACHE | WEBKIT_WEBSITE_DATA_DISK_CACHE), 0,
        nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void()>> done(static_cast<std::function<void()>*>(data));
            webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
            (*done)();
        },
        pending);
}

} // namespace ostrel
