// Writes PNGs of fixed states of the window on the local test site, for review by eye:
//   ostrel_screenshots DIR
// Run it under a private display (scripts/screenshots does).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <adwaita.h>
#include <nlohmann/json.hpp>

#include "Capture.h"
#include "TestSite.h"
#include "app/OstrelApp.h"
#include "app/Preferences.h"
#include "base/Settings.h"
#include "support/MainLoop.h"
#include "support/WidgetTree.h"
#include "ui/WindowPresenter.h"
#include "webkit/MainLoopScheduler.h"
#include "webkit/WebContext.h"

namespace ostrel::screenshots {
namespace {

using namespace std::chrono_literals;
using test::find;

// The callers here drop the answer, so a wait that runs out is no error in itself: the run goes on
// and the picture shows whatever state was reached.
bool until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return test::iterateUntil(done, limit);
}

// Lets layout, animations and the page's painting finish before a picture is taken.
void settle(std::chrono::milliseconds time = 900ms) {
    // The condition is never true, so the main loop runs for the whole of the given time. A plain
    // sleep would hold up the very drawing that is being waited for.
    until([] { return false; }, time);
}

// The cast gives null when the session has no presenter or one of another type; shoot counts that
// as a failed picture.
GtkWindow* windowOf(const Workspace& session) {
    auto* presenter = dynamic_cast<WindowPresenter*>(session.window().get());
    return presenter != nullptr ? presenter->gtkWindow() : nullptr;
}

// Keeps the application by reference and must not outlive it, so run declares the application
// first.
class Shooter {
public:
    Shooter(OstrelApp& app, std::filesystem::path folder) : app_(app), folder_(std::move(folder)) {}

    std::shared_ptr<Workspace> open(const std::string& path, int width, int height) {
        auto session = app_.openWindow(Site::online().url(path));
        if (!session) {
            return nullptr;
        }
        resize(*session, width, height);
        until([&] { return session->ready() && !session->loading(); });
        return session;
    }

    // Only the width is compared: a request for 913 by 709 waits until the width is 913, for at
    // most 3 seconds, and then leaves another 300 ms for the rest of the layout.
    static void resize(const Workspace& session, int width, int height) {
        GtkWindow* window = windowOf(session);
        gtk_window_set_default_size(window, width, height);
        until([&] { return gtk_widget_get_width(GTK_WIDGET(window)) == width; }, 3s);
        settle(300ms);
    }

    // Settles for 900 ms first, so a caller can change the state and shoot at once. The name
    // "notice" becomes notice.png in the folder. A failure is printed and counted, and the run
    // goes on to the next picture.
    bool shoot(const Workspace& session, const std::string& name) {
        settle();
        GtkWindow* window = windowOf(session);
        const auto path = (folder_ / (name + ".png")).string();
        const bool written = window != nullptr && capture(window, path);
        std::printf("%s %s\n", written ? "wrote" : "FAILED", path.c_str());
        failures_ += written ? 0 : 1;
        return written;
    }

    void closeAll() {
        // A copy, so that closing windows cannot change the collection the loop is walking
        // through.
        auto sessions = app_.sessions();
        for (auto& [number, session] : sessions) {
            app_.closeWindow(number);
        }
        until([&] { return app_.sessions().empty(); });
    }

    int failures() const { return failures_; }

private:
    OstrelApp& app_;
    std::filesystem::path folder_;
    int failures_ = 0;
};

// Forcing a scheme overrides the desktop's preference, so the pictures do not depend on the
// machine. It holds for the whole process until the next call.
void setDark(bool dark) {
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(),
                                       dark ? ADW_COLOR_SCHEME_FORCE_DARK : ADW_COLOR_SCHEME_FORCE_LIGHT);
}

// Takes the pictures in one session, one state after another. A step therefore has to undo what it
// showed (close the panel, end the search, return to light), or it would turn up in the next
// picture. Returns 1 when the application does not start or a picture failed, otherwise 0.
int run(const std::filesystem::path& out, testsite::TestSite& site) {
    Preferences::shared().setDensity("normal");
    OstrelApp::Options options;
    options.applicationId = "com.vemo.Ostrel.Screenshots";
    options.unique = false;
    options.scheduler = std::make_shared<MainLoopScheduler>();
    // Does nothing, so an address meant for the desktop opens no browser during the run.
    options.openExternally = [](const Url&) {};
    options.startPage = [] { return std::string("/community/discover"); };
    options.sidebar = [] { return Preferences::shared().sidebar(); };
    options.storeSidebar = [](bool shown) { Preferences::shared().setSidebar(shown); };
    options.density = [] { return Preferences::shared().density(); };
    options.downloading = [] { return false; };
    OstrelApp app(Site::online(), std::make_shared<WebContext>(Settings::current()), std::move(options));
    if (!app.start()) {
        std::fprintf(stderr, "the application did not register\n");
        return 1;
    }
    Shooter shooter(app, out);

    setDark(false);
    auto session = shooter.open("/community/discover", 1280, 820);
    settle(1500ms);
    shooter.shoot(*session, "wide-light");
    setDark(true);
    shooter.shoot(*session, "wide-dark");
    setDark(false);

    session->notify("已拷贝公开链接");
    shooter.shoot(*session, "notice");

    session->beginFind();
    session->setSearchText("并不存在的词语");
    session->find(false);
    // The picture needs the outcome of the search, which may arrive only after find has returned.
    until([&] { return session->noMatch(); }, 5s);
    shooter.shoot(*session, "find-no-match");
    session->endFind();

    // Takes the first menu button the search of the widget tree yields. Without one the picture is
    // left out and not counted as a failure.
    GtkWidget* more =
        find(GTK_WIDGET(windowOf(*session)), [](GtkWidget* w) { return GTK_IS_MENU_BUTTON(w); });
    if (more != nullptr) {
        gtk_menu_button_popup(GTK_MENU_BUTTON(more));
        shooter.shoot(*session, "more-menu");
        gtk_menu_button_popdown(GTK_MENU_BUTTON(more));
    }

    session->show(Panel::settings);
    shooter.shoot(*session, "panel-layer");
    session->show(std::nullopt);

    // Every panel card, light and dark.
    for (bool dark : {false, true}) {
        setDark(dark);
        // Five panels in two themes make ten pictures. Each show replaces the panel before it, and
        // the nullopt after the loop closes the last one.
        for (Panel panel :
             {Panel::palette, Panel::settings, Panel::downloads, Panel::publish, Panel::skills}) {
            session->show(panel);
            shooter.shoot(*session, "panel-" + std::string(rawValue(panel)) + (dark ? "-dark" : "-light"));
        }
        session->show(std::nullopt);
    }
    setDark(false);

    session->open(*Site::online().url("/status/503"));
    until([&] { return session->failure().has_value() && !session->loading(); });
    shooter.shoot(*session, "failure-cover");

    Shooter::resize(*session, 980, 740);
    session->go("/community/discover");
    // The failure left by the 503 page has to be gone too, or its cover could still be in the
    // drawer pictures.
    until([&] { return session->ready() && !session->loading() && !session->failure(); });
    session->setNarrowSidebar(true);
    shooter.shoot(*session, "narrow-drawer");
    // The drawer is opaque in every theme: the page's headings do not show through it.
    setDark(true);
    shooter.shoot(*session, "narrow-drawer-dark");
    setDark(false);
    session->setNarrowSidebar(false);

    // A short window: the skill finder's card scrolls rather than running off the window's edge.
    Shooter::resize(*session, 913, 709);
    session->show(Panel::skills);
    shooter.shoot(*session, "panel-skills-short");
    session->show(std::nullopt);

    Shooter::resize(*session, 1280, 820);
    session->go("/admin");
    until([&] { return session->operations() && !session->loading(); });
    shooter.shoot(*session, "operations-rail");

    // A foreign page inside the window: the sign-in host of the settings, reached by a click on the site.
    session->go("/community/discover");
    // Waits for operations() to turn false as well, because loading() alone may still be false
    // before the move away from /admin has begun.
    until([&] { return !session->loading() && !session->operations(); });
    const std::string click = "const link = document.createElement('a'); link.href = '" +
                              site.foreignOrigin() +
                              "/foreign'; document.body.appendChild(link); link.click(); return true;";
    session->web().run(click, {}, WebEngine::World::page, [](std::optional<bool>) {});
    until(
        [&] {
            // The address is part of the condition because the page being left is not loading
            // either and would end the wait at once.
            return session->url() && session->url()->str().starts_with(site.foreignOrigin()) &&
                   !session->loading();
        },
        8s);
    shooter.shoot(*session, "foreign-host");

    shooter.closeAll();
    return shooter.failures() == 0 ? 0 : 1;
}

} // namespace
} // namespace ostrel::screenshots

// Exits with 2 for wrong arguments, 1 when the test site or the application does not start or a
// picture failed, and 0 otherwise.
int main(int argc, char** argv) {
    using namespace ostrel;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    g_autofree char* folder = g_dir_make_tmp("ostrel-screenshots-XXXXXX", nullptr);
    auto site = testsite::TestSite::start(std::filesystem::path(folder) / "site");
    if (!site) {
        std::fprintf(stderr, "the test site did not start: %s\n", site.error().description().c_str());
        return 1;
    }
    // A private settings file, data folder and preferences: nothing of the user's is read or written. The
    // test site's other name is the sign-in host, so a foreign page can show inside the window.
    nlohmann::json settings = nlohmann::json::parse(std::ifstream((*site)->settingsPath()));
    const std::string foreign = (*site)->foreignOrigin();
    settings["signInHost"] = foreign.substr(foreign.find("//") + 2);
    settings.erase("githubWebHost");
    const std::string settingsPath = std::string(folder) + "/settings.json";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before run reads the settings.
    std::ofstream(settingsPath) << settings.dump(2);
    setenv("OSTREL_SETTINGS", settingsPath.c_str(), 1);
    // GLib reads the XDG folders once and keeps them, so these must be set before the application
    // asks for one. The last argument, 1, replaces a value inherited from the caller.
    setenv("XDG_DATA_HOME", (std::string(folder) + "/data").c_str(), 1);
    setenv("XDG_CACHE_HOME", (std::string(folder) + "/cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (std::string(folder) + "/config").c_str(), 1);
    return screenshots::run(out, **site);
}
