/*
 * Runs the application's life around one GApplication: start-up, windows, menu commands, closing
 * and quitting. Each window is a session with its presenter and web view, kept in `windows_` under
 * GTK's window id, where close and menu requests look it up. After start-up, activate and open
 * lead to openWindow. A close goes through requestClose, which asks the session first; the last
 * window's close goes on to quit, askQuit and terminate instead. Callbacks that may outlive the
 * object hold `alive_` weakly and do nothing once it has expired.
 */
#include "app/OstrelApp.h"

#include "app/BusApplication.h"
#include "app/Preferences.h"
#include "app/ShellSearchProvider.h"

#include <algorithm>

#include <malloc.h>

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

#include "base/BuildSettings.h"
#include "downloads/Transfers.h"
#include "session/MenuCommand.h"
#include "site/Destination.h"
#include "skills/SkillFinder.h"
#include "ui/MainMenu.h"
#include "ui/Shortcuts.h"
#include "ui/SkillsPanel.h"
#include "ui/UiResources.h"
#include "ui/WindowLayout.h"
#include "ui/WindowPresenter.h"
#include "webkit/MainLoopThread.h"
#include "webkit/WebKitView.h"

namespace ostrel {
namespace {

// Posts the work to the main loop instead of running it on the caller's stack, so that a handler
// can return before the window or dialog it belongs to is destroyed.
void runSoon(std::function<void()> work) {
    MainLoopThread::instance().post(std::move(work));
}

} // namespace

OstrelApp::OstrelApp(Site site, std::shared_ptr<WebContext> store, Options options)
    : site_(std::move(site)), store_(std::move(store)), options_(std::move(options)) {
    // Addresses on the command line ("ostrel https://…") arrive through "open", in the first instance.
    auto flags = static_cast<GApplicationFlags>(
        (options_.unique ? G_APPLICATION_DEFAULT_FLAGS : G_APPLICATION_NON_UNIQUE) |
        G_APPLICATION_HANDLES_OPEN);
    // The GApplication is reference-counted and may outlast this object, so both callbacks check
    // `alive_` before they touch the raw `this`. They are handed over at construction because
    // registration, in run or start, is when they are first needed.
    BusExports exports{
        .registered =
            [this, alive = std::weak_ptr<bool>(alive_)](GDBusConnection* connection, const char* path,
                                                        GError**) {
                // Without the provider the application still works: never a reason to fail its start.
                if (alive.lock()) {
                    exportSearch(connection, path);
                }
                return true;
            },
        .unregistered =
            [this, alive = std::weak_ptr<bool>(alive_)] {
                if (alive.lock()) {
                    searchProvider_.reset();
                }
            },
    };
    application_ = GObjectPtr<GtkApplication>::adopt(
        ostrel_bus_application_new(options_.applicationId.c_str(), flags, std::move(exports)));
    // libadwaita loads style.css (and its dark and high-contrast companions) from here at start-up, so the
    // resource must be registered before then.
    UiResources::ensure();
    g_application_set_resource_base_path(G_APPLICATION(application_.get()), UiResources::basePath);
    g_signal_connect(application_.get(), "startup", G_CALLBACK(onStartup), this);
    g_signal_connect(application_.get(), "activate", G_CALLBACK(onActivate), this);
    connectDownloads();
    connectSkillNotice();
    g_signal_connect(application_.get(), "open", G_CALLBACK(onOpen), this);
}

// The application's signal handlers carry this raw pointer, so they are disconnected before the
// windows close. Sessions are closed explicitly, since dropping the registry's pointer does not
// end a session that somebody else still shares.
OstrelApp::~OstrelApp() {
    *alive_ = false;
    searchProvider_.reset();
    if (trim_ != 0) {
        // A pending trim would fire with a dangling pointer; 0 means that none is pending.
        g_source_remove(trim_);
    }
    downloads_.reset();
    Transfers::shared().setServices({});
    g_signal_handlers_disconnect_by_data(application_.get(), this);
    for (auto& [number, window] : windows_) {
        window.session->close();
    }
    windows_.clear();
}

int OstrelApp::run(int argc, char** argv) {
    return g_application_run(G_APPLICATION(application_.get()), argc, argv);
}

// Registers without entering the loop. In the primary instance GApplication emits "startup" during
// registration, so startUp has run by the time this answers true, and the caller drives the main
// loop itself.
bool OstrelApp::start() {
    return g_application_register(G_APPLICATION(application_.get()), nullptr, nullptr);
}

void OstrelApp::onStartup(GApplication*, gpointer data) {
    static_cast<OstrelApp*>(data)->startUp();
}

void OstrelApp::onActivate(GApplication*, gpointer data) {
    static_cast<OstrelApp*>(data)->activate();
}

// GApplication wraps each command-line argument in a GFile, so the web address is read back from
// its URI. Addresses that do not parse are dropped, but openAddresses is called even with an empty
// list, so that the launch still counts as the first and can give up its hold.
void OstrelApp::onOpen(GApplication*, GFile** files, int count, const char*, gpointer data) {
    std::vector<Url> addresses;
    for (int i = 0; i < count; ++i) {
        g_autofree char* uri = g_file_get_uri(files[i]);
        if (auto url = Url::parse(uri)) {
            addresses.push_back(std::move(*url));
        }
    }
    static_cast<OstrelApp*>(data)->openAddresses(addresses);
}

// An address of the site gets a window of its own, an external one goes to the browser callback if
// there is one, and anything else is skipped. `launched_` is set before the loop, so a later
// activation goes to reopen and not to a first window.
void OstrelApp::openAddresses(const std::vector<Url>& addresses) {
    const bool first = !launched_;
    launched_ = true;
    for (const Url& address : addresses) {
        if (site_.owns(address)) {
            openWindow(address);
        } else if (Site::external(address) && options_.openExternally) {
            options_.openExternally(address);
        }
    }
    // A launch that only handed addresses to the browser leaves no window behind, and no process.
    if (first && windows_.empty() && held_) {
        // This also covers a launch whose addresses were all skipped or whose windows could not be
        // opened. With the hold released and no window left, nothing keeps GApplication's loop
        // running.
        held_ = false;
        g_application_release(G_APPLICATION(application_.get()));
    }
}

// Runs once, in the primary instance, before the first activate or open. `held_` records whether
// the hold was taken, and openWindow, openAddresses and terminate consult it so that each hold is
// released once.
void OstrelApp::startUp() {
    GApplication* application = G_APPLICATION(application_.get());
    if (g_application_get_flags(application) & G_APPLICATION_IS_SERVICE) {
        // Started by the bus for a search: alive while the desktop may still ask about its results, and
        // held from its first window on.
        g_application_set_inactivity_timeout(application, 120000);
    } else {
        // Held while windows come and go (a launch may open none at first); the last window's close
        // quits.
        g_application_hold(application);
        held_ = true;
    }
    installActions();
    installMenu();
    checkSkills();
    if (options_.applyAppearance) {
        options_.applyAppearance();
    }
    if (options_.leanStyle) {
        // Above libadwaita's application styles (style.css and its dark and high-contrast companions).
        GObjectPtr<GtkCssProvider> lean = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
        gtk_css_provider_load_from_resource(lean.get(),
                                            (std::string(UiResources::basePath) + "/style-lean.css").c_str());
        // The display takes its own reference to the provider, so `lean` may go out of scope here.
        gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(lean.get()),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    }
}

// The first activation opens the start page; later ones, such as a second launch handed over to
// this instance, bring an existing window forward.
void OstrelApp::activate() {
    if (launched_) {
        reopen();
        return;
    }
    launched_ = true;
    openWindow();
}

// The handlers are lambdas without captures because GActionEntry takes plain C function pointers;
// this object reaches them as the user data given to g_action_map_add_action_entries.
void OstrelApp::installActions() {
    using Command = MenuCommand::Command;
    auto entry = [](const char* name, void (*activate)(GSimpleAction*, GVariant*, gpointer),
                    const char* parameter = nullptr) {
        return GActionEntry{name, activate, parameter, nullptr, nullptr, {0, 0, 0}};
    };
    const GActionEntry entries[] = {
        entry("new-window",
              [](GSimpleAction*, GVariant*, gpointer data) {
                  static_cast<OstrelApp*>(data)->dispatchMenu(MenuCommand::tag(Command::newWindow));
              }),
        entry("settings",
              [](GSimpleAction*, GVariant*, gpointer data) {
                  static_cast<OstrelApp*>(data)->dispatchMenu(MenuCommand::tag(Command::settings));
              }),
        // Any command by its menu tag, for callers without a window of their own to send it to.
        entry(
            "command",
            [](GSimpleAction*, GVariant* tag, gpointer data) {
                // The entry declares the parameter type "i", an int32, which g_variant_get_int32
                // requires.
                static_cast<OstrelApp*>(data)->dispatchMenu(g_variant_get_int32(tag));
            },
            "i"),
        entry("about",
              [](GSimpleAction*, GVariant*, gpointer data) { static_cast<OstrelApp*>(data)->showAbout(); }),
        entry("hide",
              [](GSimpleAction*, GVariant*, gpointer data) { static_cast<OstrelApp*>(data)->hideWindows(); }),
        entry("present-all", [](GSimpleAction*, GVariant*,
                                gpointer data) { static_cast<OstrelApp*>(data)->presentWindows(); }),
        entry("quit",
              [](GSimpleAction*, GVariant*, gpointer data) { static_cast<OstrelApp*>(data)->quit(); }),
    };
    g_action_map_add_action_entries(G_ACTION_MAP(application_.get()), entries, G_N_ELEMENTS(entries), this);
    Shortcuts::install(application_.get());
}

void OstrelApp::installMenu() {
    auto menu = MainMenu::build();
    gtk_application_set_menubar(application_.get(), menu.get());
}

// The command itself is carried out by MenuCommand, which reaches the windows through these three
// callbacks. `active` may answer null, for instance while the About window is in front.
void OstrelApp::dispatchMenu(int tag) {
    MenuCommand::dispatch(tag, MenuCommand::Host{
                                   .active = [this] { return active(); },
                                   .openWindow = [this] { return openWindow(); },
                                   .compact =
                                       [this](const Workspace& session) {
                                           // A session without a registered window counts as
                                           // compact; otherwise the width is read at the time of
                                           // the call, so it follows resizing.
                                           const Window* window = windowOf(session);
                                           return window == nullptr ||
                                                  WindowLayout::narrowAt(gtk_widget_get_width(
                                                      GTK_WIDGET(window->presenter->gtkWindow())));
                                       },
                               });
}

void OstrelApp::showAbout() {
    GtkWindow* parent = gtk_application_get_active_window(application_.get());
    std::string website = site_.serializedOrigin();
    GtkWidget* about = adw_about_window_new();
    g_object_set(about, "application-name", "维莫奥屿", "application-icon", options_.applicationId.c_str(),
                 "version", build::version, "website", website.c_str(), "developer-name", "维莫奥屿",
                 "copyright", "© 维莫奥屿", nullptr);
    if (parent != nullptr) {
        gtk_window_set_transient_for(GTK_WINDOW(about), parent);
    }
    // This makes the About window one of the application's windows, yet it is not entered in
    // `windows_`; numberOf sorts it out when it is the active one.
    gtk_window_set_application(GTK_WINDOW(about), application_.get());
    gtk_window_present(GTK_WINDOW(about));
}

void OstrelApp::hideWindows() {
    for (auto& [number, window] : windows_) {
        gtk_window_minimize(window.presenter->gtkWindow());
    }
}

void OstrelApp::presentWindows() {
    // Read before the loop, because presenting the other windows can change which one is active.
    GtkWindow* current = gtk_application_get_active_window(application_.get());
    for (auto& [number, window] : windows_) {
        if (window.presenter->gtkWindow() != current) {
            gtk_window_present(window.presenter->gtkWindow());
        }
    }
    // The window the user was in stays in front.
    if (current != nullptr) {
        gtk_window_present(current);
    }
}

// Answers a number only for windows in the registry. The type check comes first because a dialog
// such as About is no GtkApplicationWindow and has no such id; the registry check then drops
// windows that closeWindow or terminate has already taken out.
std::optional<std::int64_t> OstrelApp::numberOf(GtkWindow* window) const {
    if (window == nullptr || !GTK_IS_APPLICATION_WINDOW(window)) {
        return std::nullopt;
    }
    std::int64_t number = gtk_application_window_get_id(GTK_APPLICATION_WINDOW(window));
    if (!windows_.contains(number)) {
        return std::nullopt;
    }
    return number;
}

std::shared_ptr<Workspace> OstrelApp::active() const {
    auto number = numberOf(gtk_application_get_active_window(application_.get()));
    return number ? windows_.at(*number).session : nullptr;
}

// The copy shares ownership of the sessions, so a caller can close windows while walking it
// without invalidating its own iteration.
std::map<std::int64_t, std::shared_ptr<Workspace>> OstrelApp::sessions() const {
    std::map<std::int64_t, std::shared_ptr<Workspace>> sessions;
    for (const auto& [number, window] : windows_) {
        sessions.emplace(number, window.session);
    }
    return sessions;
}

// Compares by identity, not by content. The result points into `windows_` and is valid only until
// that entry is erased.
const OstrelApp::Window* OstrelApp::windowOf(const Workspace& session) const {
    for (const auto& [number, window] : windows_) {
        if (window.session.get() == &session) {
            return &window;
        }
    }
    return nullptr;
}

LayoutPreferences OstrelApp::layoutPreferences() const {
    // The sidebar width is one stored value for every window.
    return {
        .density = options_.density,
        .paneWidth = [] { return Preferences::shared().paneWidth(); },
        .setPaneWidth = [](double width) { Preferences::shared().setPaneWidth(width); },
        .observe =
            [](std::function<void()> changed) {
                // Only the two values that the layout reads are passed on; a change of theme, for
                // example, does not call back.
                return Preferences::shared().observe([changed = std::move(changed)](Preferences::Key key) {
                    if (key == Preferences::Key::density || key == Preferences::Key::paneWidth) {
                        changed();
                    }
                });
            },
        .panels = panelServices(),
    };
}

// The web context is captured weakly, so that a panel holding these callbacks does not keep it
// alive.
PanelServices OstrelApp::panelServices() const {
    std::weak_ptr<WebContext> store = store_;
    return {
        .theme = [] { return Preferences::shared().theme(); },
        .density = [] { return Preferences::shared().density(); },
        .startPage = [] { return Preferences::shared().startPage(); },
        .setTheme = [](std::string value) { Preferences::shared().setTheme(std::move(value)); },
        .setDensity = [](std::string value) { Preferences::shared().setDensity(std::move(value)); },
        .setStartPage = [](std::string value) { Preferences::shared().setStartPage(std::move(value)); },
        .skillNotices = [] { return Preferences::shared().skillNotices(); },
        .setSkillNotices = [](bool on) { Preferences::shared().setSkillNotices(on); },
        .observePreferences =
            [](std::function<void()> changed) {
                return Preferences::shared().observe(
                    [changed = std::move(changed)](Preferences::Key) { changed(); });
            },
        .transfers = &Transfers::shared(),
        .clearCaches =
            [store](std::function<void()> done) {
                auto context = store.lock();
                if (!context) {
                    // Answered even when the context is gone, so that a caller waiting for the end
                    // is not left waiting.
                    done();
                    return;
                }
                context->clearCaches(std::move(done));
            },
        .skillsBody = [settled = skillsSettled_](const std::shared_ptr<Workspace>& session) -> GtkWidget* {
            auto calls = InstalledSkills::Calls::real();
            // The list reads the records once the start has settled them (on the list's worker).
            calls.list = [settled, list = std::move(calls.list)] {
                // Waiting on a future without shared state is undefined, so without one the list
                // is read at once.
                if (settled.valid())
                    settled.wait();
                return list();
            };
            return ostrel_skills_panel_new(
                session, std::make_unique<InstalledSkills>(MainLoopThread::instance(), std::move(calls)));
        },
    };
}

// Leaves a margin of 32 by 26 and caps the result at 1360 by 860. A 1280 by 720 area gives a
// content of 1248 by 694 with a minimum of 900 by 640; with no area, 1440 by 900 is assumed and
// the content is 1360 by 860.
OstrelApp::Geometry OstrelApp::geometry(std::optional<Size> area) {
    Size screen = area.value_or(Size{1440, 900});
    return Geometry{
        .content = {std::min(screen.width - 32, 1360), std::min(screen.height - 26, 860)},
        .minimum = {std::min(screen.width, 900), std::min(screen.height, 640)},
    };
}

// Prefers the monitor showing the active window and falls back to the display's first one. Without
// a display or a monitor it answers none, and geometry then uses its default.
std::optional<OstrelApp::Size> OstrelApp::screenArea() const {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) {
        return std::nullopt;
    }
    GdkMonitor* monitor = nullptr;
    // g_list_model_get_item returns a reference that must be released, while the monitor found by
    // surface is borrowed; `first` owns the former and `monitor` only points.
    g_autoptr(GdkMonitor) first = nullptr;
    if (GtkWindow* window = gtk_application_get_active_window(application_.get())) {
        // A window that is not realized yet has no surface.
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

// Builds the view, then the session around it, then the native window, and registers all three at
// the end. When the start page has no address it answers null before anything is created, even if
// a request was given.
std::shared_ptr<Workspace> OstrelApp::openWindow(std::optional<Url> request) {
    Destination start = Destination::start(options_.startPage ? options_.startPage() : std::string());
    auto startAddress = site_.url(start.path);
    if (!startAddress) {
        return nullptr;
    }
    auto view = std::make_unique<WebKitView>(store_);
    // Both pointers are taken before `view` moves into the services; from then on `web`, kept in
    // the registry entry, is borrowed.
    WebKitView* web = view.get();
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
        .theme = options_.theme,
        .storeTheme = options_.storeTheme,
        .observePreferences = options_.observePreferences,
        .resources = options_.resources,
        .signedOut = signedOut_,
        // The signed-out reset: running downloads stop and the shared list empties.
        .cancelTransfers =
            [extra = options_.cancelTransfers] {
                Transfers::shared().cancelAllAndClear();
                if (extra) {
                    extra();
                }
            },
        .skillFinder = [] { return std::make_unique<SkillFinder>(MainLoopThread::instance()); },
    };
    auto session = Workspace::create(site_, std::move(services));
    if (!held_) {
        // A process the bus started keeps running from its first window on, as any other.
        g_application_hold(G_APPLICATION(application_.get()));
        held_ = true;
    }

    Geometry size = geometry(screenArea());
    // The cascade from the key window is the window manager's: GTK 4 cannot place windows.
    auto window = std::make_shared<WindowPresenter>(
        application_.get(), WindowPresenter::Size{size.content.width, size.content.height, size.minimum.width,
                                                  size.minimum.height});
    session->setWindow(window);
    // Sessions are shared and may outlive this object, hence the check. The callback captures no
    // session, so it creates no ownership cycle.
    session->newWindow = [this, alive = std::weak_ptr<bool>(alive_)](const Url& url) {
        if (alive.lock()) {
            openWindow(url);
        }
    };
    session->open(request.value_or(*startAddress));
    window->attach(session, page, layoutPreferences());
    // From here on the close button leads to requestClose instead of destroying the window
    // directly.
    g_signal_connect(window->gtkWindow(), "close-request", G_CALLBACK(onCloseRequest), this);
    gtk_window_present(window->gtkWindow());

    std::int64_t number = gtk_application_window_get_id(GTK_APPLICATION_WINDOW(window->gtkWindow()));
    // Until this entry exists, active does not find the window and onCloseRequest leaves its close
    // to GTK.
    windows_[number] = Window{session, window, web};
    return session;
}

// Tries a visible window, then the registry's first one, then a new one; the answer is null only
// if openWindow fails.
std::shared_ptr<Workspace> OstrelApp::reopen() {
    for (auto& [number, window] : windows_) {
        if (gtk_widget_get_visible(GTK_WIDGET(window.presenter->gtkWindow()))) {
            gtk_window_present(window.presenter->gtkWindow());
            return window.session;
        }
    }
    if (!windows_.empty()) {
        const Window& first = windows_.begin()->second;
        gtk_window_unminimize(first.presenter->gtkWindow());
        gtk_window_present(first.presenter->gtkWindow());
        return first.session;
    }
    return openWindow();
}

// TRUE keeps GTK from destroying the window, since the session may have to ask first and the real
// close comes later through closeWindow or terminate. A window outside the registry gets FALSE and
// GTK's default handling.
gboolean OstrelApp::onCloseRequest(GtkWindow* window, gpointer data) {
    auto* self = static_cast<OstrelApp*>(data);
    auto number = self->numberOf(window);
    if (!number) {
        return FALSE;
    }
    self->requestClose(*number);
    return TRUE;
}

// Starts a close and may return before anything has closed. An unknown number is ignored, so a
// repeated request for a window already gone does nothing.
void OstrelApp::requestClose(std::int64_t number) {
    auto found = windows_.find(number);
    if (found == windows_.end()) {
        return;
    }
    // As GNOME applications do, the last window's close ends the application: through the quit guard,
    // so that a running download is not cut off without asking.
    if (windows_.size() == 1) {
        // From the main loop, as every close: quitting empties the registry the caller may be walking.
        runSoon([this, alive = std::weak_ptr<bool>(alive_)] {
            if (alive.lock()) {
                quit();
            }
        });
        return;
    }
    // The number is captured and not the entry: the window may be gone by the time the answer
    // comes, and closeWindow looks it up again.
    found->second.session->allowsDiscard([this, alive = std::weak_ptr<bool>(alive_), number](bool discard) {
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
    auto found = windows_.find(number);
    if (found == windows_.end()) {
        return;
    }
    // The copy keeps the session alive past the erase. The entry goes first, so that whatever
    // close() sets off no longer finds this window in the registry.
    auto session = found->second.session;
    windows_.erase(found);
    session->close();
    trimSoon();
}

// Closes that come while a trim is pending share it: three windows closed within one second lead
// to a single trim, timed from the first.
void OstrelApp::trimSoon() {
    if (trim_ != 0) {
        return;
    }
    // The engine frees a closed view's memory over the next moments, so the trim waits for a quiet loop.
    trim_ = g_timeout_add_seconds_full(
        G_PRIORITY_LOW, 2,
        [](gpointer data) {
            // Cleared because returning G_SOURCE_REMOVE ends the source; a stale id would block
            // later trims and make the destructor remove a source that no longer exists.
            static_cast<OstrelApp*>(data)->trim_ = 0;
            // Hands free heap pages back to the system, which glibc may otherwise keep for reuse.
            malloc_trim(0);
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
}

// Collects the sessions with unsaved work and leaves the questions to askQuit. While `quitting_`
// is set, further requests are ignored, so a second quit cannot stack up another round of dialogs;
// a refusal or terminate clears it.
void OstrelApp::quit() {
    if (quitting_) {
        return;
    }
    quitting_ = true;
    std::vector<std::weak_ptr<Workspace>> pending;
    for (auto& [number, window] : windows_) {
        if (window.session->unsaved()) {
            pending.push_back(window.session);
        }
    }
    askQuit(std::move(pending));
}

// Asks at most one session per call and returns for the next through the main loop. With two
// unsaved sessions it runs three times: the first asks one, the second the other, the third turns
// to downloads. One refusal ends the whole quit with the windows still open, since they are closed
// only in terminate.
void OstrelApp::askQuit(std::vector<std::weak_ptr<Workspace>> pending) {
    // Sessions that ended since quit collected them need no question; the weak pointers let them
    // go in the meantime.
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
                // Without this, every later quit would return at once.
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
    // Looked at only after the sessions have answered, so a download that finished during those
    // questions is not asked about.
    bool downloading = Transfers::shared().downloading() || (options_.downloading && options_.downloading());
    if (!downloading) {
        terminate();
        return;
    }
    askAboutDownloads([this, alive = std::weak_ptr<bool>(alive_)](bool quit) {
        if (!alive.lock()) {
            return;
        }
        if (!quit) {
            quitting_ = false;
            return;
        }
        runSoon([this, alive] {
            if (alive.lock()) {
                terminate();
            }
        });
    });
}

void OstrelApp::terminate() {
    // The user agreed to interrupt them; nothing of theirs stays half-written.
    Transfers::shared().cancelAll();
    // The registry is emptied before the first session closes, so that callbacks from close() find
    // no windows to act on. A moved-from container has no guaranteed content, hence the clear.
    auto windows = std::move(windows_);
    windows_.clear();
    for (auto& [number, window] : windows) {
        window.session->close();
    }
    if (held_) {
        // With the flag down, openWindow takes a new hold if the process goes on and opens a
        // window again.
        held_ = false;
        g_application_release(G_APPLICATION(application_.get()));
    }
    // The quit is done; one asked for later (a program that drives the loop itself) starts afresh.
    quitting_ = false;
    // Ends the loop even if something else still holds the application, so the windows are closed
    // before it.
    g_application_quit(G_APPLICATION(application_.get()));
}

} // namespace ostrel
