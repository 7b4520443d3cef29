// The application object: starts the program, opens windows on the site, keeps the registry of the open
// windows' browsing sessions, guards closing and quitting against lost input, and carries the commands.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <adwaita.h>

#include "base/Url.h"
#include "catalog/ShellSearch.h"
#include "downloads/Transfers.h"
#include "session/Scheduler.h"
#include "session/Workspace.h"
#include "site/Site.h"
#include "skills/SkillUpdateCheck.h"
#include "ui/WindowView.h"
#include "webkit/GObjectPtr.h"
#include "webkit/WebContext.h"
#include "webkit/WebKitDownloads.h"

namespace ostrel {

class WebKitView;
class WindowPresenter;

class OstrelApp {
public:
    struct Size {
        int width;
        int height;
        friend bool operator==(const Size&, const Size&) = default;
    };
    struct Geometry {
        Size content;
        Size minimum;
        friend bool operator==(const Geometry&, const Geometry&) = default;
    };

    // What the application uses of the rest of the program; main() fills it with the real services.
    struct Options {
        std::string applicationId;
        // One instance per user session: a second launch activates the first.
        bool unique = true;
        std::shared_ptr<Scheduler> scheduler;
        // Hands an address to the desktop's default browser or mail program.
        std::function<void(const Url&)> openExternally;
        // The preferences windows read and write.
        std::function<std::string()> startPage;
        std::function<bool()> sidebar;
        std::function<void(bool)> storeSidebar;
        std::function<std::string()> density;
        std::function<std::string()> theme;
        std::function<void(const std::string&)> storeTheme;
        std::function<Subscription(std::function<void()>)> observePreferences;
        std::function<void()> applyAppearance;
        // The page-side scripts and styles of every window.
        std::shared_ptr<const ResourceReader> resources;
        // Told after the signed-out reset cancelled every running download and emptied the list.
        std::function<void()> cancelTransfers;
        // Whether a download is still running besides the shared list's (the quit guard asks before
        // interrupting it).
        std::function<bool()> downloading;
        // Asks where to save a download; by default GTK's save dialog on the owner's window.
        std::function<void(Workspace& owner, const std::string& name, Transfers::Answer answer)>
            chooseDestination;
        // Shows a desktop notification whose default action presents `window`; by default a
        // GNotification.
        std::function<void(const std::string& text, std::optional<std::int64_t> window)> notifyDesktop;
        // The look at the installed Skills when the application starts, off the main thread: what an
        // interrupted update left is settled before any list reads the records, and at most once a day the
        // desktop is told how many Skills have newer versions. Without it nothing is looked at.
        struct SkillCheck {
            SkillUpdateCheck::Calls calls;
            // The setting that turns the notice off.
            std::function<bool()> notices;
            std::function<std::optional<SkillUpdateCheck::Clock::time_point>()> checkedAt;
            std::function<void(SkillUpdateCheck::Clock::time_point)> storeCheckedAt;
            std::function<SkillUpdateCheck::Clock::time_point()> now;
        };
        std::optional<SkillCheck> skillCheck;
        // How long the desktop's search waits for the catalogue before it answers with what is ready.
        std::chrono::milliseconds searchDeadline = ShellSearch::defaultDeadline;
        // The chrome without the gradients and blurred shadows that a renderer without caches (cairo)
        // redraws in full on every frame.
        bool leanStyle = false;
    };

    OstrelApp(Site site, std::shared_ptr<WebContext> store, Options options);
    ~OstrelApp();
    OstrelApp(const OstrelApp&) = delete;
    OstrelApp& operator=(const OstrelApp&) = delete;

    // Runs the event loop until the application quits; returns the exit status.
    int run(int argc, char** argv);
    // Registers the application and starts it up without running the loop (for tests that drive the
    // main context themselves). Opens no window.
    bool start();

    GtkApplication* application() const { return application_.get(); }
    // The registry's sessions by window number, as a copy (closing a window changes the registry).
    std::map<std::int64_t, std::shared_ptr<Workspace>> sessions() const;
    // The session of the focused window, if it is one of the registry's.
    std::shared_ptr<Workspace> active() const;
    // Opens a window on `request`, or on the start page; none when the start address cannot be built.
    std::shared_ptr<Workspace> openWindow(std::optional<Url> request = std::nullopt);
    // Addresses given on the command line: the site's own open in a new window each, any other web or mail
    // address goes to the desktop's browser or mail program.
    void openAddresses(const std::vector<Url>& addresses);
    // A second launch: present a visible window, else the first registered one, else open a new one;
    // answers the session presented.
    std::shared_ptr<Workspace> reopen();
    // Asks the session whether its input may be discarded, then closes its window; the last window
    // quits through the quit guard instead.
    void requestClose(std::int64_t number);
    // Closes the window without asking, and without quitting when it is the last.
    void closeWindow(std::int64_t number);
    // Asks once per session with unsaved input and once if a download runs, then quits.
    void quit();
    // A menu command by its tag, on the active session; a window opens first when there is none.
    void dispatchMenu(int tag);

    // Content and minimum size of a new window on a screen area of `area`.
    static Geometry geometry(std::optional<Size> area);

private:
    void startUp();
    LayoutPreferences layoutPreferences() const;
    PanelServices panelServices() const;
    void activate();
    void installActions();
    void installMenu();
    void showAbout();
    void hideWindows();
    void presentWindows();
    // Returns to the system, once the main loop is idle, the memory glibc keeps after a window's engine
    // objects are freed (a closed window's hundreds of megabytes otherwise stay with the process).
    void trimSoon();
    void terminate();
    void askQuit(std::vector<std::weak_ptr<Workspace>> pending);
    std::optional<Size> screenArea() const;
    std::optional<std::int64_t> numberOf(GtkWindow* window) const;
    void connectDownloads();
    // One open window of the registry: the entry is the owning reference of its session, and it keeps
    // the window and the engine view that the session shows, so nothing has to be asked of the session.
    struct Window {
        std::shared_ptr<Workspace> session;
        std::shared_ptr<WindowPresenter> presenter;
        WebKitView* web; // unowned: the session owns its engine
    };
    std::shared_ptr<Workspace> sessionOf(WebKitWebView* view) const;
    // The registry entry of `session`, or null.
    const Window* windowOf(const Workspace& session) const;
    void downloadEnded(Workspace& owner, const std::string& text);
    // The quit guard's download question, on the active window or on its own when no window is open.
    void askAboutDownloads(std::function<void(bool quit)> answer);

    // The start's look at the installed Skills and its notice (OstrelAppSkills.cpp).
    void connectSkillNotice();
    void checkSkills();
    void notifyOutdatedSkills(std::size_t count);
    // Presents a window (opening one when there is none) on its installed list.
    void showInstalledSkills();

    // The desktop search provider on the application's connection (OstrelAppSearch.cpp).
    bool exportSearch(GDBusConnection* connection, const char* path);
    void showResult(const std::optional<ShellSearch::Choice>& choice, std::uint32_t timestamp);
    // Brings the session's window to the front with the timestamp of the search that chose it.
    void raise(const Workspace& session, std::uint32_t timestamp);
    void searchSite(const std::string& text, std::uint32_t timestamp);

    static void onStartup(GApplication*, gpointer);
    static void onActivate(GApplication*, gpointer);
    static void onOpen(GApplication*, GFile**, int, const char*, gpointer);
    static gboolean onCloseRequest(GtkWindow*, gpointer);

    Site site_;
    // The one website data store all windows share.
    std::shared_ptr<WebContext> store_;
    Options options_;
    GObjectPtr<GtkApplication> application_;
    std::map<std::int64_t, Window> windows_;
    // The signed-out notification of this process's windows.
    std::shared_ptr<SignedOutCenter> signedOut_ = std::make_shared<SignedOutCenter>();
    std::unique_ptr<WebKitDownloads> downloads_;
    std::unique_ptr<class ShellSearchProvider> searchProvider_;
    bool launched_ = false;
    bool held_ = false;
    bool quitting_ = false;
    guint trim_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Ready once the start has settled the install records; the installed lists wait for it.
    std::shared_future<void> skillsSettled_;
    // Last: stopped and joined before anything else goes.
    std::jthread skillCheck_;
};

} // namespace ostrel
