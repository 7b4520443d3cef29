#include "app/OstrelApp.h"

#include <algorithm>

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

#include "session/WebKitView.h"
#include "site/Destination.h"
#include "ui/BrowserWindow.h"

namespace ostrel {
namespace {

struct Command {
    const char* name;
    const char* accelerators[3];
};

// Application commands and their keys; each acts on the active window's session.
constexpr Command commands[] = {
    {"new-window", {"<Primary>n", nullptr}},
    {"close-window", {"<Primary>w", nullptr}},
    {"quit", {"<Primary>q", nullptr}},
    {"reload", {"<Primary>r", "F5", nullptr}},
    {"back", {"<Alt>Left", "<Primary>bracketleft", nullptr}},
    {"forward", {"<Alt>Right", "<Primary>bracketright", nullptr}},
    {"zoom-in", {"<Primary>plus", "<Primary>equal", nullptr}},
    {"zoom-out", {"<Primary>minus", nullptr}},
    {"actual-size", {"<Primary>0", nullptr}},
    {"find", {"<Primary>f", nullptr}},
    {"find-next", {"<Primary>g", nullptr}},
    {"find-previous", {"<Primary><Shift>g", nullptr}},
    {"share", {"<Primary><Shift>i", nullptr}},
    {"copy-link", {"<Primary><Shift>c", nullptr}},
    {"toggle-sidebar", {"<Primary><Shift>l", nullptr}},
};

const WorkspaceWindow::Question downloadQuestion{
    .message = "仍有文件正在下载",
    .detail = "现在退出将中断下载。",
    .first = "继续下载",
    .second = "退出",
};

void runSoon(std::function<void()> work) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(work)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

} // namespace

OstrelApp::OstrelApp(Site site, std::shared_ptr<WebContext> store, Options options)
    : site_(std::move(site)), store_(std::move(store)), options_(std::move(options)) {
    auto flags = options_.unique ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE;
    application_ = GObjectPtr<GtkApplication>::adopt(
        GTK_APPLICATION(adw_application_new(options_.applicationId.c_str(), flags)));
    g_signal_connect(application_.get(), "startup", G_CALLBACK(onStartup), this);
    g_signal_connect(application_.get(), "activate", G_CALLBACK(onActivate), this);
}

OstrelApp::~OstrelApp() {
    *alive_ = false;
    g_signal_handlers_disconnect_by_data(application_.get(), this);
    for (auto& [number, session] : sessions_) {
        session->close();
    }
    watches_.clear();
    sessions_.clear();
}

int OstrelApp::run(int argc, char** argv) {
    return g_application_run(G_APPLICATION(application_.get()), argc, argv);
}

bool OstrelApp::start() {
    return g_application_register(G_APPLICATION(application_.get()), nullptr, nullptr);
}

void OstrelApp::onStartup(GApplication*, gpointer data) {
    static_cast<OstrelApp*>(data)->startUp();
}

void OstrelApp::onActivate(GApplication*, gpointer data) {
    static_cast<OstrelApp*>(data)->activate();
}

void OstrelApp::startUp() {
    // Closing the last window leaves the application running.
    g_application_hold(G_APPLICATION(application_.get()));
    held_ = true;
    installActions();
    if (options_.applyAppearance) {
        options_.applyAppearance();
    }
}

void OstrelApp::activate() {
    if (launched_) {
        reopen();
        return;
    }
    launched_ = true;
    openWindow();
}

void OstrelApp::installActions() {
    for (const Command& command : commands) {
        GSimpleAction* action = g_simple_action_new(command.name, nullptr);
        g_signal_connect(action, "activate", G_CALLBACK(onAction), this);
        g_action_map_add_action(G_ACTION_MAP(application_.get()), G_ACTION(action));
        g_object_unref(action);
        std::string detailed = std::string("app.") + command.name;
        gtk_application_set_accels_for_action(application_.get(), detailed.c_str(), command.accelerators);
    }
    g_signal_connect_swapped(application_.get(), "notify::active-window",
                             G_CALLBACK(+[](OstrelApp* self) { self->updateActions(); }), this);
}

void OstrelApp::updateActions() {
    auto session = active();
    auto enable = [this](const char* name, bool enabled) {
        GAction* action = g_action_map_lookup_action(G_ACTION_MAP(application_.get()), name);
        if (action != nullptr) {
            g_simple_action_set_enabled(G_SIMPLE_ACTION(action), enabled);
        }
    };
    bool has = session != nullptr;
    enable("close-window", has);
    enable("reload", has);
    enable("back", has && session->back());
    enable("forward", has && session->forward());
    enable("zoom-in", has && session->zoom() < 2);
    enable("zoom-out", has && session->zoom() > 0.8);
    enable("actual-size", has);
    enable("find", has);
    enable("find-next", has && session->finding());
    enable("find-previous", has && session->finding());
    bool publicPage = has && session->site().publicLink(session->url()).has_value();
    enable("share", publicPage);
    enable("copy-link", publicPage);
    enable("toggle-sidebar", has);
}

void OstrelApp::onAction(GSimpleAction* action, GVariant*, gpointer data) {
    auto* self = static_cast<OstrelApp*>(data);
    std::string name = g_action_get_name(G_ACTION(action));
    if (name == "new-window") {
        self->openWindow();
        return;
    }
    if (name == "quit") {
        self->quit();
        return;
    }
    auto session = self->active();
    if (!session) {
        return;
    }
    if (name == "close-window") {
        if (auto number = self->numberOf(gtk_application_get_active_window(self->application_.get()))) {
            self->requestClose(*number);
        }
    } else if (name == "reload") {
        session->reload();
    } else if (name == "back") {
        session->goBack();
    } else if (name == "forward") {
        session->goForward();
    } else if (name == "zoom-in" && session->zoom() < 2) {
        session->setZoom(session->zoom() + 0.1);
    } else if (name == "zoom-out" && session->zoom() > 0.8) {
        session->setZoom(session->zoom() - 0.1);
    } else if (name == "actual-size") {
        session->setZoom(1);
    } else if (name == "find") {
        session->beginFind();
    } else if (name == "find-next") {
        session->find(false);
    } else if (name == "find-previous") {
        session->find(true);
    } else if (name == "share") {
        session->share();
    } else if (name == "copy-link") {
        session->copyLink();
    } else if (name == "toggle-sidebar") {
        session->toggleSidebar(false);
    }
    self->updateActions();
}

std::optional<std::int64_t> OstrelApp::numberOf(GtkWindow* window) const {
    if (window == nullptr || !GTK_IS_APPLICATION_WINDOW(window)) {
        return std::nullopt;
    }
    std::int64_t number = gtk_application_window_get_id(GTK_APPLICATION_WINDOW(window));
    if (!sessions_.contains(number)) {
        return std::nullopt;
    }
    return number;
}

std::shared_ptr<Workspace> OstrelApp::active() const {
    auto number = numberOf(gtk_application_get_active_window(application_.get()));
    return number ? sessions_.at(*number) : nullptr;
}

OstrelApp::Geometry OstrelApp::geometry(std::optional<Size> area) {
    Size screen = area.value_or(Size{1440, 900});
    return Geometry{
        .content = {std::min(screen.width - 32, 1360), std::min(screen.height - 26, 860)},
        .minimum = {std::min(screen.width, 900), std::min(screen.height, 640)},
    };
}

std::optional<OstrelApp::Size> OstrelApp::screenArea() const {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) {
        return std::nullopt;
    }
    GdkMonitor* monitor = nullptr;
    g_autoptr(GdkMonitor) first = nullptr;
    if (GtkWindow* window = gtk_application_get_active_window(application_.get())) {
        if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window))) {
            monitor = gdk_display_get_monitor_at_surface(display, surface);
        }
    }
    if (monitor == nullptr) {
        GListModel* monitors = gdk_display_get_monitors(display);
        if (g_list_model_get_n_items(monitors) == 0) {
            return std::nullopt;
        }
        first = GDK_MONITOR(g_list_model_get_item(monitors, 0));
        monitor = first;
    }
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
#ifdef GDK_WINDOWING_X11
    // The work area leaves out panels and docks where the window manager says so.
    if (GDK_IS_X11_MONITOR(monitor)) {
        gdk_x11_monitor_get_workarea(monitor, &area);
    }
#endif
    return Size{area.width, area.height};
}

std::shared_ptr<Workspace> OstrelApp::openWindow(std::optional<Url> request) {
    Destination start = Destination::start(options_.startPage ? options_.startPage() : std::string());
    auto startAddress = site_.url(start.path);
    if (!startAddress) {
        return nullptr;
    }
    auto view = std::make_unique<WebKitView>(store_);
    GtkWidget* page = view->widget();
    Workspace::Services services{
        .web = std::move(view),
        .scheduler = options_.scheduler,
        .openExternally = options_.openExternally,
        .copyText =
            [](const std::string& text) {
                if (GdkDisplay* display = gdk_display_get_default()) {
                    gdk_clipboard_set_text(gdk_display_get_clipboard(display), text.c_str());
                }
            },
        .sidebarPreference = options_.sidebar,
        .storeSidebar = options_.storeSidebar,
        .density = options_.density,
    };
    auto session = Workspace::create(site_, std::move(services));

    Geometry size = geometry(screenArea());
    // The cascade from the key window is the window manager's: GTK 4 cannot place windows.
    auto window =
        std::make_shared<BrowserWindow>(application_.get(), page,
                                        BrowserWindow::Size{size.content.width, size.content.height,
                                                            size.minimum.width, size.minimum.height});
    window->openExternally = options_.openExternally;
    window->copyText = [weak = std::weak_ptr<Workspace>(session)](const std::string& text) {
        if (GdkDisplay* display = gdk_display_get_default()) {
            gdk_clipboard_set_text(gdk_display_get_clipboard(display), text.c_str());
        }
        if (auto session = weak.lock()) {
            session->notify("已拷贝公开链接");
        }
    };
    session->setWindow(window);
    session->newWindow = [this, alive = std::weak_ptr<bool>(alive_)](const Url& url) {
        if (alive.lock()) {
            openWindow(url);
        }
    };
    session->open(request.value_or(*startAddress));
    window->attach(session);
    g_signal_connect(window->gtkWindow(), "close-request", G_CALLBACK(onCloseRequest), this);
    gtk_window_present(window->gtkWindow());

    std::int64_t number = gtk_application_window_get_id(GTK_APPLICATION_WINDOW(window->gtkWindow()));
    sessions_[number] = session;
    watches_[number] = session->subscribe([this](Workspace::Property) { updateActions(); });
    updateActions();
    return session;
}

void OstrelApp::reopen() {
    for (auto& [number, session] : sessions_) {
        auto* window = dynamic_cast<BrowserWindow*>(session->window().get());
        if (window != nullptr && gtk_widget_get_visible(GTK_WIDGET(window->gtkWindow()))) {
            gtk_window_present(window->gtkWindow());
            return;
        }
    }
    if (!sessions_.empty()) {
        if (auto* window = dynamic_cast<BrowserWindow*>(sessions_.begin()->second->window().get())) {
            gtk_window_unminimize(window->gtkWindow());
            gtk_window_present(window->gtkWindow());
            return;
        }
    }
    openWindow();
}

gboolean OstrelApp::onCloseRequest(GtkWindow* window, gpointer data) {
    auto* self = static_cast<OstrelApp*>(data);
    auto number = self->numberOf(window);
    if (!number) {
        return FALSE;
    }
    self->requestClose(*number);
    return TRUE;
}

void OstrelApp::requestClose(std::int64_t number) {
    auto found = sessions_.find(number);
    if (found == sessions_.end()) {
        return;
    }
    found->second->allowsDiscard([this, alive = std::weak_ptr<bool>(alive_), number](bool discard) {
        if (!discard || !alive.lock()) {
            return;
        }
        // Closed from the main loop, never from inside the dialog that answered.
        runSoon([this, alive, number] {
            if (alive.lock()) {
                closeWindow(number);
            }
        });
    });
}

void OstrelApp::closeWindow(std::int64_t number) {
    auto found = sessions_.find(number);
    if (found == sessions_.end()) {
        return;
    }
    auto session = found->second;
    sessions_.erase(found);
    watches_.erase(number);
    session->close();
    updateActions();
}

void OstrelApp::quit() {
    if (quitting_) {
        return;
    }
    quitting_ = true;
    std::vector<std::weak_ptr<Workspace>> pending;
    for (auto& [number, session] : sessions_) {
        if (session->unsaved()) {
            pending.push_back(session);
        }
    }
    askQuit(std::move(pending));
}

void OstrelApp::askQuit(std::vector<std::weak_ptr<Workspace>> pending) {
    while (!pending.empty() && pending.front().expired()) {
        pending.erase(pending.begin());
    }
    if (!pending.empty()) {
        auto session = pending.front().lock();
        pending.erase(pending.begin());
        session->allowsDiscard([this, alive = std::weak_ptr<bool>(alive_), pending](bool discard) mutable {
            if (!alive.lock()) {
                return;
            }
            if (!discard) {
                quitting_ = false;
                return;
            }
            // The next question, or the end, comes from the main loop, never from inside the dialog that
            // answered: quitting destroys the windows that dialog belongs to.
            runSoon([this, alive, pending = std::move(pending)]() mutable {
                if (alive.lock()) {
                    askQuit(std::move(pending));
                }
            });
        });
        return;
    }
    if (options_.downloading && options_.downloading()) {
        std::shared_ptr<WorkspaceWindow> window;
        if (auto session = active()) {
            window = session->window();
        } else if (!sessions_.empty()) {
            window = sessions_.begin()->second->window();
        }
        if (window) {
            window->ask(downloadQuestion, [this, alive = std::weak_ptr<bool>(alive_)](bool quit) {
                if (!alive.lock()) {
                    return;
                }
                if (quit) {
                    runSoon([this, alive] {
                        if (alive.lock()) {
                            terminate();
                        }
                    });
                } else {
                    quitting_ = false;
                }
            });
            return;
        }
    }
    terminate();
}

void OstrelApp::terminate() {
    auto sessions = std::move(sessions_);
    sessions_.clear();
    watches_.clear();
    for (auto& [number, session] : sessions) {
        session->close();
    }
    if (held_) {
        held_ = false;
        g_application_release(G_APPLICATION(application_.get()));
    }
    g_application_quit(G_APPLICATION(application_.get()));
}

} // namespace ostrel
