// One window's browsing session: it owns the window's web view, mirrors its state into the small
// published sub-models that the window's views observe, offers the operations that the commands invoke, and
// decides every navigation, response, new-window request and page dialog of its web view by the site's link
// policy.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/Url.h"
#include "session/ChromeState.h"
#include "session/DialogFloodGuard.h"
#include "session/FindState.h"
#include "session/LinkPolicy.h"
#include "session/LoadTracker.h"
#include "session/LoadWatchdog.h"
#include "session/Navigation.h"
#include "session/NoticeState.h"
#include "session/PageState.h"
#include "session/Panel.h"
#include "session/ResourceReader.h"
#include "session/Scheduler.h"
#include "session/SignedOut.h"
#include "session/StatusChannel.h"
#include "session/WebEngine.h"
#include "session/WorkspaceWindow.h"
#include "site/Destination.h"
#include "site/Site.h"
#include "skills/MethodTarget.h"

namespace ostrel {

class MethodInsertion;
class SkillFinder;

class Workspace : public std::enable_shared_from_this<Workspace>,
                  public MethodTarget,
                  private WebEngine::Delegate {
public:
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
        std::function<std::string()> theme;
        std::function<void(const std::string&)> storeTheme;
        // Listens to the preferences-changed notification.
        std::function<Subscription(std::function<void()>)> observePreferences;
        // The page-side scripts and styles; without them no adapter is installed.
        std::shared_ptr<const ResourceReader> resources;
        // The signed-out notification shared by every session of the process.
        std::shared_ptr<const SignedOutCenter> signedOut;
        // Cancels every running download and empties the download list.
        std::function<void()> cancelTransfers;
        // Makes this window's skill finder model.
        std::function<std::unique_ptr<SkillFinder>()> skillFinder;
    };

    static constexpr std::chrono::milliseconds noticeDuration{2800};
    // In-page address changes (history.pushState) of one document after which it loses swipe gestures:
    // WebKitGTK keeps a page snapshot for every history entry while gestures are on.
    static constexpr int historyFloodLimit = 50;
    // A page's requests for new windows within this time of the last window it opened open nothing: one
    // click whose script asks forty times opens one window.
    static constexpr std::chrono::milliseconds windowRequestInterval{1000};

    static std::shared_ptr<Workspace> create(Site site, Services services);
    ~Workspace() override;
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const Site& site() const { return site_; }
    WebEngine& web() { return *web_; }

    // Set by the application: opens a new window that loads the given address.
    std::function<void(const Url&)> newWindow;
    // Set by the owner of the window's skill finder: ends a pending hand-off and starts the finder afresh.
    std::function<void()> resetSkillFinder;
    // The window that shows this session; cleared by close().
    void setWindow(std::shared_ptr<WorkspaceWindow> window) { window_ = std::move(window); }
    const std::shared_ptr<WorkspaceWindow>& window() const { return window_; }

    // The published state, in the small parts that views observe.
    const PageState& pageState() const { return page_; }
    const FindState& findState() const { return find_; }
    const ChromeState& chromeState() const { return chrome_; }
    const NoticeState& noticeState() const { return notice_; }

    // Current values, for the session's callers.
    const std::optional<Url>& url() const { return page_.url.get(); }
    bool back() const { return page_.back.get(); }
    bool forward() const { return page_.forward.get(); }
    bool loading() const { return page_.loading.get(); }
    double progress() const { return page_.progress.get(); }
    bool ready() const { return page_.ready.get(); }
    const std::string& unread() const { return page_.unread.get(); }
    const std::optional<std::string>& failure() const { return page_.failure.get(); }
    const std::optional<std::string>& notice() const { return notice_.text.get(); }
    std::optional<Panel> panel() const { return chrome_.panel.get(); }
    bool sidebar() const { return chrome_.sidebar.get(); }
    bool showsOperationsEntry() const { return chrome_.showsOperationsEntry.get(); }
    double zoom() const { return chrome_.zoom.get(); }
    bool narrowSidebar() const { return chrome_.narrowSidebar.get(); }
    bool finding() const { return find_.active.get(); }
    const std::string& searchText() const { return find_.text.get(); }
    bool noMatch() const { return find_.noMatch.get(); }

    // What the commands may do now; menus, buttons and shortcuts all ask these.
    bool canGoBack() const;
    bool canGoForward() const;
    bool canZoomIn() const;
    bool canZoomOut() const;
    bool hasPublicLink() const;
    bool canFindNext() const;

    // State the page reports (through the page bridge).
    bool unsaved() const { return unsaved_; }
    void setUnsaved(bool unsaved) { unsaved_ = unsaved; }
    bool gallery() const { return gallery_; }
    void setGallery(bool gallery);
    void setUnread(std::string unread);
    void setShowsOperationsEntry(bool shows);
    std::int64_t epoch() const { return epoch_; }
    std::int64_t generation() const { return generation_; }
    const std::optional<Url>& retryURL() const { return loads_.retry(); }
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
    // The share popover and its three choices, all on the current page's public link.
    void share();
    void copyLink();
    void openLinkInBrowser();
    void sendLinkByMail();
    void stop();
    void reload();
    void goBack();
    void goForward();
    void toggleSidebar(bool compact);
    void setNarrowSidebar(bool shown);
    void setZoom(double value);
    void zoomIn();
    void zoomOut();
    void actualSize();
    // The skill finder command: a fresh finder in the skills panel.
    void openSkillFinder();
    // Answers true at once without unsaved input; otherwise asks the window's user.
    void allowsDiscard(std::function<void(bool)> answer);
    void notify(std::string text);
    void close();
    // Escape closes the open panel, else ends find, else hides the drawer; answers whether it did one of
    // them (otherwise the key belongs to the page). An input method that is composing keeps the key.
    bool escape();

    // The page bridge.
    void installAdapter();
    void syncPreferences();
    // Entry points of the status handler.
    void lookup(const std::string& query, const std::optional<std::string>& id,
                const std::optional<std::string>& version, bool priority);
    void changeEpoch(std::int64_t epoch);
    void adoptTheme(const std::string& theme);
    SkillFinder* skillFinder() const { return skillFinder_.get(); }

    // The method hand-off (MethodTarget): takes the window to the chat page if needed and starts the
    // insertion task, which reports through notify().
    void useReference(const SkillCatalog::Reference& reference, const std::string& goal,
                      std::function<void(Result<void>)> done) override;
    bool inserting() const;
    // Ends the running hand-off (the skills command does this).
    void cancelDraft();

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
    void authenticate(const WebEngine::CredentialRequest& request,
                      WebEngine::CredentialAnswer answer) override;

    void attachBridge();
    void resetSignedOut(const Workspace* reporter);
    void startInsertion(std::string bound, const std::string& goal, const SkillCatalog::Reference& reference);
    // What the link policy is told of the window's page, and carrying out its verdict.
    LinkPolicy::Page pageFacts() const;
    Policy carryOut(const LinkPolicy::Verdict& verdict);
    void refresh();
    void updateSwipe();
    void reloadNow();
    void stalled(LoadWatchdog::Stall stall);
    void leaveIfRefused();
    void navigate(const Url& target);
    // Closes the open panel for something that happens in the page, which then takes the focus.
    void closePanelOntoPage();

    Site site_;
    LinkPolicy links_;
    LoadTracker loads_;
    std::unique_ptr<WebEngine> web_;
    Services services_;
    std::shared_ptr<WorkspaceWindow> window_;

    PageState page_;
    FindState find_;
    ChromeState chrome_;
    NoticeState notice_;

    bool unsaved_ = false;
    std::int64_t epoch_ = 0;
    std::int64_t findID_ = 0;
    bool gallery_ = false;
    std::unique_ptr<Scheduler::Task> noticeWork_;
    LoadWatchdog watchdog_;
    DialogFloodGuard dialogs_;
    // In-page address changes since the last commit.
    int inPageChanges_ = 0;
    // The address of the document shown, as last committed or seen while nothing loads.
    std::optional<Url> committedUrl_;
    // When this session last opened a window for its page.
    std::optional<std::chrono::milliseconds> windowOpened_;
    // Counts committed documents, so that a late answer to one page's dialog cannot block the next's.
    std::int64_t documentNumber_ = 0;
    std::int64_t generation_ = 0;
    bool closed_ = false;

    std::unique_ptr<StatusChannel> channel_;
    std::unique_ptr<SkillFinder> skillFinder_;
    std::unique_ptr<MethodInsertion> draftTask_;
    Subscription prefObserver_;
    Subscription resetObserver_;
};

} // namespace ostrel
