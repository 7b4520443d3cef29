/*
 * Runs the real application, with a real web engine against a local test site, once per process,
 * and gives tests blocking calls to drive it. Loads, scripts and dialogs complete on the main
 * loop, so the helpers start something and then turn the loop until it is done. Timers run on a
 * separate test clock that moves only when told to. What the application would do outside its
 * windows is recorded in lists that tests read and closeAll partly empties.
 */
#include "Browser.h"

#include <thread>

#include <glib.h>

#include "app/Preferences.h"
#include "resources/BundledResources.h"
#include "support/MainLoop.h"
#include "support/NetworkProcess.h"

namespace ostrel::testing {

// Built on the first call and destroyed when the process exits, so the tests of a process share
// one application and what they leave behind.
Browser& Browser::shared() {
    static Browser browser;
    return browser;
}

Browser::Browser() {
    auto started = testsite::TestSite::start(folder_.path() / "site");
    if (!started) {
        ADD_FAILURE() << started.error().description();
        // A recorded failure does not stop a constructor, and no test could run without the site.
        std::abort();
    }
    site_ = std::move(*started);
    // A private settings file, data folder and preferences: nothing of the user's is read or written. A
    // restart test runs the application twice on a temporary profile of its own.
    setenv("OSTREL_SETTINGS", site_->settingsPath().c_str(), 1);
    // The profile variable lets two processes share data; without it, everything goes into the
    // temporary folder. The variables are set before the settings and the web context are created
    // below, so both find them in place.
    const char* profile = std::getenv(profileVariable);
    const std::filesystem::path home = profile != nullptr ? std::filesystem::path(profile) : folder_.path();
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);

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
    options.theme = [] { return Preferences::shared().theme(); };
    options.storeTheme = [](const std::string& theme) { Preferences::shared().setTheme(theme); };
    options.observePreferences = [](std::function<void()> listener) {
        return Preferences::observeDesktopPreferences(std::move(listener));
    };
    options.resources = std::make_shared<BundledResources>();
    options.cancelTransfers = [this] { ++transfersCancelled; };
    options.notifyDesktop = [this](const std::string& text, std::optional<std::int64_t> window) {
        notifications.push_back({text, window});
    };
    options.chooseDestination = [this](Workspace& owner, const std::string& name, Transfers::Answer answer) {
        // Looked up for each download, so a test can set its own choice after the application has
        // started.
        if (chooseDestination) {
            chooseDestination(owner, name, std::move(answer));
        } else {
            // Without a choice the download still gets an answer, an empty one, instead of waiting
            // for it.
            answer(std::nullopt);
        }
    };
    const Settings& settings = Settings::current();
    context_ = std::make_shared<WebContext>(settings);
    app_ = std::make_unique<OstrelApp>(Site::online(), context_, std::move(options));
    if (!app_->start()) {
        ADD_FAILURE() << "the application did not register";
        std::abort();
    }
    // The chrome's springs jump to their ends, so no test waits on the speed of frames.
    test::animationsOff();
}

// The temporary folder goes once the engine's network process has written its cache and ended.
Browser::~Browser() {
    // The application goes before the context it was built with.
    app_.reset();
    context_.reset();
    // The site serves its files from the folder until it stops.
    site_.reset();
    test::removeAfterNetworkProcesses(folder_.path());
}

bool Browser::until(const std::function<bool()>& done, std::chrono::seconds limit) {
    return test::iterateUntil(done, limit);
}

void Browser::drain() {
    test::settle();
}

// A failed page counts as settled too, so waiting for this also ends when a load goes wrong.
bool Browser::settled(const Workspace& session) {
    return (session.ready() || session.failure()) && !session.loading();
}

std::shared_ptr<Workspace> Browser::openOnPath(const std::string& path) {
    auto address = Site::online().url(path);
    EXPECT_TRUE(address) << path;
    auto session = app_->openWindow(address);
    EXPECT_TRUE(session);
    // A generous limit: the first page of a process also waits for the engine's processes to start.
    EXPECT_TRUE(until([&] { return session->ready() && !session->loading(); }, std::chrono::seconds(60)))
        << "the page did not load: " << path;
    return session;
}

// An empty result can mean that the script gave no truth value or that no answer came in time; the
// latter also records a test failure.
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

std::string Browser::evaluate(Workspace& session, const std::string& body, WebEngine::World world,
                              const WebEngine::Arguments& arguments) {
    bool answered = false;
    std::string result;
    session.web().evaluate(body, arguments, world, [&](WebEngine::Evaluation value) {
        answered = true;
        // The result has two layers, and if either is empty the caller gets an empty string, the
        // same as from a script that returned one.
        result = value && *value ? **value : std::string();
    });
    EXPECT_TRUE(until([&] { return answered; })) << body;
    return result;
}

// The text is parsed inside the script, so the handler receives a JavaScript value and not the
// JSON string.
void Browser::post(Workspace& session, const std::string& message) {
    EXPECT_EQ(
        evaluate(
            session,
            "window.webkit.messageHandlers.desktopStatus.postMessage(JSON.parse(message)); return 'sent';",
            WebEngine::World::desktop, {{"message", message}}),
        "sent")
        << message;
    // The message travels ahead of the answer; one more round trip lets the main loop deliver it.
    evaluate(session, "return 'ok';", WebEngine::World::desktop);
}

// Alternates real waiting with steps of the test clock and returns the number of steps needed: 0
// if the condition already holds, 2 if it holds after two. It is empty when the limit is used up
// or nothing falls due.
std::optional<int> Browser::advanceUntil(const std::function<bool()>& done, int limit,
                                         std::chrono::milliseconds step) {
    for (int steps = 0; steps <= limit; ++steps) {
        // The clock moves only once a timer is due within the step. Otherwise it could run ahead
        // of engine work that has yet to set that timer.
        until([&] { return done() || scheduler_->dueWithin(step); }, std::chrono::seconds(5));
        if (done()) {
            return steps;
        }
        if (!scheduler_->dueWithin(step)) {
            return std::nullopt;
        }
        scheduler_->advance(step);
    }
    return std::nullopt;
}

GtkWindow* Browser::toplevel(const std::function<bool(GtkWindow*)>& matches) {
    GListModel* windows = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
        // The list hands out a new reference, which is released at the end of each round. The
        // returned window is borrowed and lives on because GTK holds its own reference until it is
        // destroyed.
        g_autoptr(GtkWindow) window = GTK_WINDOW(g_list_model_get_item(windows, i));
        if (gtk_widget_get_visible(GTK_WIDGET(window)) && matches(window)) {
            return window;
        }
    }
    return nullptr;
}

AdwMessageDialog* Browser::openQuestion() {
    GtkWindow* found = toplevel([](GtkWindow* window) { return ADW_IS_MESSAGE_DIALOG(window); });
    return found != nullptr ? ADW_MESSAGE_DIALOG(found) : nullptr;
}

void Browser::choose(AdwMessageDialog* question, const char* response) {
    // Sending the response does not close the dialog, so that follows as a separate step; left
    // open, it would be found by openQuestion again.
    adw_message_dialog_response(question, response);
    gtk_window_close(GTK_WINDOW(question));
}

void Browser::closeAll() {
    // A copy, because closing windows changes the application's own collection during the loop.
    auto sessions = app_->sessions();
    for (auto& [number, session] : sessions) {
        app_->closeWindow(number);
    }
    until([&] { return app_->sessions().empty(); });
    // Emptied only after the windows are gone, so that entries added while closing do not reach
    // the next test.
    opened_.clear();
    notifications.clear();
}

} // namespace ostrel::testing
