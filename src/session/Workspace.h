// One window's browsing session: it owns the window's web view, mirrors its state into published
// properties for the window's views, offers the operations that the commands invoke, and decides every
// navigation, response, new-window request and page dialog of its web view by the site's link policy.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Observers.h"
#include "base/Url.h"
#include "session/DialogFloodGuard.h"
#include "session/LoadWatchdog.h"
#include "session/Navigation.h"
#include "session/Panel.h"
#include "session/Scheduler.h"
#include "session/WebEngine.h"
#include "session/WorkspaceWindow.h"
#include "site/Destination.h"
#include "site/Site.h"

namespace ostrel {

class Workspace : public std::enable_shared_from_this<Workspace>, private WebEngine::Delegate {
public:
    // The published properties; observers are told which one was assigned.
    enum class Property {
        url,
        back,
        forward,
        loading,
        progress,
        ready,
        unread,
        failure,
        notice,
        panel,
        sidebar,
        showsOperationsEntry,
        zoom,
        narrowSidebar,
        finding,
        searchText,
        noMatch,
    };

    // What the session uses of the rest of the application.
    struct Services {
        std::unique_ptr<WebEngine> web;
        std::shared_ptr<Scheduler> scheduler;
        // Hands an address to the desktop's default browser or mail program.
        std::function<void(const Url&)> openExternally;
        // Puts plain text on the clipboard.
        std::function<void(const std::string&)> copyText;
        // The shared preferences this session reads and writes.
        std::function<bool()> sidebarPreference;
        std::function<void(bool)> storeSidebar;
        std::function<std::string()> density;
    };

    static constexpr std::chrono::milliseconds noticeDuration{2800};
    // In-page address changes (history.pushState) of one document after which it loses swipe gestures:
    // WebKitGTK keeps a page snapshot for every history entry while gestures are on.
    static constexpr int historyFloodLimit = 50;

    static std::shared_ptr<Workspace> create(Site site, Services services);
    ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const Site& site() const { return site_; }
    WebEngine& web() { return *web_; }

    // Set by the application: opens a new window that loads the given address.
    std::function<void(const Url&)> newWindow;
    // The window that shows this session; cleared by close().
    void setWindow(std::shared_ptr<WorkspaceWindow> window) { window_ = std::move(window); }
    const std::shared_ptr<WorkspaceWindow>& window() const { return window_; }

    [[nodiscard]] Observers<Property>::Subscription subscribe(std::function<void(Property)> observer) {
        return observers_.subscribe(std::move(observer));
    }

    // Published state.
    const std::optional<Url>& url() const { return url_; }
    bool back() const { return back_; }
    bool forward() const { return forward_; }
    bool loading() const { return loading_; }
    double progress() const { return progress_; }
    bool ready() const { return ready_; }
    const std::string& unread() const { return unread_; }
    const std::optional<std::string>& failure() const { return failure_; }
    const std::optional<std::string>& notice() const { return notice_; }
    std::optional<Panel> panel() const { return panel_; }
    bool sidebar() const { return sidebar_; }
    bool showsOperationsEntry() const { return showsOperationsEntry_; }
    double zoom() const { return zoom_; }
    bool narrowSidebar() const { return narrowSidebar_; }
    bool finding() const { return finding_; }
    const std::string& searchText() const { return searchText_; }
    bool noMatch() const { return noMatch_; }

    // State the page reports (through the page bridge).
    bool unsaved() const { return unsaved_; }
    void setUnsaved(bool unsaved) { unsaved_ = unsaved; }
    bool gallery() const { return gallery_; }
    void setGallery(bool gallery);
    void setUnread(std::string unread);
    void setShowsOperationsEntry(bool shows);
    std::int64_t epoch() const { return epoch_; }
    std::int64_t generation() const { return generation_; }
    std::int64_t findID() const { return findID_; }
    const std::optional<Url>& retryURL() const { return retryURL_; }
    bool closed() const { return closed_; }

    // Derived state.
    bool operations() const;
    std::optional<Destination> selected() const;
    std::string title() const;
    // Whether back-and-forward swipes are on for the current page.
    bool swipe() const;

    // Operations.
    void open(const Url& url);
    void go(const std::string& path);
    void show(std::optional<Panel> panel);
    void beginFind();
    void endFind();
    void setSearchText(std::string text);
    void find(bool previous);
    void share();
    void copyLink();
    void reload();
    void goBack();
    void goForward();
    void toggleSidebar(bool compact);
    void setNarrowSidebar(bool shown);
    void setZoom(double value);
    // Answers true at once without unsaved input; otherwise asks the window's user.
    void allowsDiscard(std::function<void(bool)> answer);
    void notify(std::string text);
    void close();
    // Escape closes the open panel, else ends find, else hides the drawer; answers whether it did one of
    // them (otherwise the key belongs to the page). An input method that is composing keeps the key.
    bool escape();

    // Whether a page dialog may be shown for a frame showing `frame`.
    bool permitsDialog(const std::optional<Url>& frame) const;

private:
    Workspace(Site site, Services services);

    // The web view's callbacks (WebEngine::Delegate).
    Policy decideAction(const NavigationAction& action) override;
    Policy decideResponse(const NavigationResponse& response) override;
    void started() override;
    void committed() override;
    void finished() override;
    void failed(const LoadError& error) override;
    void terminated() override;
    void documentLoaded() override;
    void changed() override;
    void progressed(double progress) override;
    void requestedWindow(const NavigationAction& action) override;
    void dialog(const WebEngine::Dialog& dialog, WebEngine::DialogAnswer answer) override;
    void chooseFiles(const WebEngine::FileRequest& request, WebEngine::FileAnswer answer) override;

    Policy decideMainFrame(const NavigationAction& action, bool trusted);
    bool trusted(const NavigationAction& action) const;
    bool startsService(const std::optional<Url>& referrer) const;
    void refresh();
    void updateSwipe();
    void fullLoad(const Url& target);
    void reloadNow();
    void stalled(LoadWatchdog::Stall stall);
    void leaveIfRefused();
    void navigate(const Url& target);
    void setFailure(std::optional<std::string> failure);
    void setNotice(std::optional<std::string> notice);
    void setPanel(std::optional<Panel> panel);
    void setFinding(bool finding);
    void setNoMatch(bool noMatch);
    void setProgress(double progress);
    void setReady();
    template <class T> void assign(T& field, T value, Property property);
    template <class T> void assignIfChanged(T& field, T value, Property property);

    Site site_;
    std::unique_ptr<WebEngine> web_;
    Services services_;
    std::shared_ptr<WorkspaceWindow> window_;
    Observers<Property> observers_;

    std::optional<Url> url_;
    bool back_ = false;
    bool forward_ = false;
    bool loading_ = false;
    double progress_ = 0;
    bool ready_ = false;
    std::string unread_;
    std::optional<std::string> failure_;
    std::optional<std::string> notice_;
    std::optional<Panel> panel_;
    bool sidebar_ = true;
    bool showsOperationsEntry_ = false;
    double zoom_ = 1.0;
    bool narrowSidebar_ = false;
    bool finding_ = false;
    std::string searchText_;
    bool noMatch_ = false;

    bool unsaved_ = false;
    std::int64_t epoch_ = 0;
    std::int64_t findID_ = 0;
    bool gallery_ = false;
    std::optional<Url> retryURL_;
    std::unique_ptr<Scheduler::Task> noticeWork_;
    LoadWatchdog watchdog_;
    DialogFloodGuard dialogs_;
    // In-page address changes since the last commit.
    int inPageChanges_ = 0;
    // The address of the document shown, as last committed or seen while nothing loads.
    std::optional<Url> committedUrl_;
    // A sign-in or payment page that this session itself loads for a site page's new-window request.
    std::optional<Url> requestedService_;
    // Counts committed documents, so that a late answer to one page's dialog cannot block the next's.
    std::int64_t page_ = 0;
    std::int64_t generation_ = 0;
    bool closed_ = false;
};

template <class T> inline void Workspace::assign(T& field, T value, Property property) {
    field = std::move(value);
    observers_.notify(property);
}

template <class T> inline void Workspace::assignIfChanged(T& field, T value, Property property) {
    if (field != value) {
        assign(field, std::move(value), property);
    }
}

} // namespace ostrel
