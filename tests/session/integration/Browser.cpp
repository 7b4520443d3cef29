#include "Browser.h"

#include <thread>

#include <glib.h>

namespace ostrel::testing {

Browser& Browser::shared() {
    static Browser browser;
    return browser;
}

Browser::Browser() {
    g_autofree char* folder = g_dir_make_tmp("ostrel-integration-XXXXXX", nullptr);
    folder_ = folder;
    auto started = testsite::TestSite::start(folder_ / "site");
    if (!started) {
        ADD_FAILURE() << started.error().description();
        std::abort();
    }
    site_ = std::move(*started);
    // A private settings file, data folder and preferences: nothing of the user's is read or written.
    setenv("OSTREL_SETTINGS", site_->settingsPath().c_str(), 1);
    setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (folder_ / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);

    OstrelApp::Options options;
    options.applicationId = "com.vemo.Ostrel.Tests";
    options.unique = false;
    options.scheduler = scheduler_;
    options.openExternally = [this](const Url& url) { opened_.push_back(url.str()); };
    options.startPage = [] { return std::string("/community/discover"); };
    options.sidebar = [] { return true; };
    options.storeSidebar = [this](bool shown) { storedSidebar.push_back(shown); };
    options.density = [] { return std::string("normal"); };
    options.downloading = [this] { return downloading; };
    const Settings& settings = Settings::current();
    app_ = std::make_unique<OstrelApp>(Site::online(), std::make_shared<WebContext>(settings),
                                       std::move(options));
    if (!app_->start()) {
        ADD_FAILURE() << "the application did not register";
        std::abort();
    }
}

bool Browser::until(const std::function<bool()>& done, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        if (!g_main_context_iteration(nullptr, FALSE)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    return true;
}

void Browser::drain() {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

bool Browser::settled(const Workspace& session) {
    return (session.ready() || session.failure()) && !session.loading();
}

std::shared_ptr<Workspace> Browser::openOnPath(const std::string& path) {
    auto address = Site::online().url(path);
    EXPECT_TRUE(address) << path;
    auto session = app_->openWindow(address);
    EXPECT_TRUE(session);
    EXPECT_TRUE(until([&] { return session->ready() && !session->loading(); }))
        << "the page did not load: " << path;
    return session;
}

std::optional<bool> Browser::script(Workspace& session, const std::string& body) {
    bool answered = false;
    std::optional<bool> result;
    session.web().run(body, {}, WebEngine::World::page, [&](std::optional<bool> value) {
        answered = true;
        result = value;
    });
    EXPECT_TRUE(until([&] { return answered; })) << body;
    return result;
}

AdwMessageDialog* Browser::openQuestion() {
    GListModel* windows = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
        g_autoptr(GObject) window = G_OBJECT(g_list_model_get_item(windows, i));
        if (ADW_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window))) {
            return ADW_MESSAGE_DIALOG(window);
        }
    }
    return nullptr;
}

void Browser::choose(AdwMessageDialog* question, const char* response) {
    adw_message_dialog_response(question, response);
    gtk_window_close(GTK_WINDOW(question));
}

void Browser::closeAll() {
    auto sessions = app_->sessions();
    for (auto& [number, session] : sessions) {
        session->setUnsaved(false);
        app_->requestClose(number);
    }
    until([&] { return app_->sessions().empty(); });
    opened_.clear();
}

} // namespace ostrel::testing
