// One application per test process on the local test site, with a hand-driven clock and a recording
// stand-in for the desktop's URL handler, and helpers that run the main loop until something happens.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <adwaita.h>
#include <gtest/gtest.h>

#include "Doubles.h"
#include "TestSite.h"
#include "app/OstrelApp.h"
#include "base/Settings.h"
#include "downloads/Transfers.h"
#include "support/TemporaryFolder.h"
#include "ui/WindowPresenter.h"
#include "webkit/WebContext.h"

namespace ostrel::testing {

class Browser {
public:
    static Browser& shared();
    // Names a temporary folder that holds the data, cache and configuration folders in place of the
    // process's own fresh ones.
    static constexpr const char* profileVariable = "OSTREL_TEST_PROFILE";

    testsite::TestSite& site() { return *site_; }
    OstrelApp& app() { return *app_; }
    // The one network session of every window.
    WebKitNetworkSession* network() const { return context_->session(); }
    ManualScheduler& clock() { return *scheduler_; }
    std::vector<std::string>& opened() { return opened_; }
    // What the quit guard is told about running downloads besides the shared list's.
    bool downloading = false;
    // How often the signed-out reset asked to cancel the downloads.
    int transfersCancelled = 0;
    // Answers the save question of a download; without one every question is cancelled.
    std::function<void(Workspace& owner, const std::string& name, Transfers::Answer answer)>
        chooseDestination;
    struct Notification {
        std::string text;
        std::optional<std::int64_t> window;
    };
    // The desktop notifications sent.
    std::vector<Notification> notifications;
    // Every value the windows stored as the sidebar preference.
    std::vector<bool> storedSidebar;

    // Runs the main loop until `done` holds or `limit` passes; answers whether it held.
    static bool until(const std::function<bool()>& done,
                      std::chrono::seconds limit = std::chrono::seconds(20));
    // Opens a window on a site path and waits until its page has loaded.
    std::shared_ptr<Workspace> openOnPath(const std::string& path);
    static bool settled(const Workspace& session);
    // Runs the main loop until it has nothing left to do at once.
    static void drain();
    // Runs `body` (a function body returning a Boolean) in the page's world; none on error.
    static std::optional<bool> script(Workspace& session, const std::string& body);
    // Runs `body` in `world` and answers the text it returned (empty for anything else).
    static std::string evaluate(Workspace& session, const std::string& body,
                                WebEngine::World world = WebEngine::World::page,
                                const WebEngine::Arguments& arguments = {});
    // Posts `message` (a JSON object) to the window's status handler from the desktop world, as the
    // adapter does, and waits until the web process has handled it.
    static void post(Workspace& session, const std::string& message);
    // Advances the clock by `step` whenever a call is due within it, until `done` holds; answers how many
    // steps it took, or none when `done` never held within `limit` steps or nothing was left to wait for.
    std::optional<int> advanceUntil(const std::function<bool()>& done, int limit,
                                    std::chrono::milliseconds step);
    // Closes every window without asking.
    void closeAll();
    // The first visible toplevel window that `matches`, if any.
    static GtkWindow* toplevel(const std::function<bool(GtkWindow*)>& matches);
    // The question dialog on screen, if any.
    static AdwMessageDialog* openQuestion();
    // What a click on one of the question's buttons does.
    static void choose(AdwMessageDialog* question, const char* response);

private:
    Browser();
    ~Browser();

    // Removed when the process ends, after the application that uses it.
    test::TemporaryFolder folder_{"ostrel-integration"};
    std::unique_ptr<testsite::TestSite> site_;
    std::shared_ptr<ManualScheduler> scheduler_ = std::make_shared<ManualScheduler>();
    std::vector<std::string> opened_;
    std::shared_ptr<WebContext> context_;
    std::unique_ptr<OstrelApp> app_;
};

} // namespace ostrel::testing
