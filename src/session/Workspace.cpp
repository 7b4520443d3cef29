/*
 * Runs the browsing session behind one window: commands go to the web engine, and refresh() copies
 * the engine's state back into the published page state. A site path passes through go(), which
 * may ask about unsaved input, then navigate(), which tries the page's own router and otherwise
 * falls back to open(). Answers to navigations, searches and discard questions may come late, so
 * they hold a weak pointer and check closed_ or a counter before they act. close() is final and
 * also voids navigations still waiting for an answer.
 */
#include "session/Workspace.h"

#include <algorithm>
#include <cmath>

#include "session/MethodInsertion.h"
#include "skills/SkillFinder.h"

namespace ostrel {
namespace {

constexpr const char* appTitle = "维莫奥屿";

const WorkspaceWindow::Question discardQuestion{
    .message = "还有未发送或未保存的输入",
    .detail = "离开后，未保存的输入可能丢失。已经保存的任务可以从工作台继续。",
    .first = "留在这里",
    .second = "放弃输入",
};

// Lets the page's own router take a navigation between community pages without a new document.
constexpr const char* routerHandOff =
    "if (location.origin !== originURL || !window.CommunityRouter?.parse(target) || !document.body) return "
    "false;\n"
    "const link = document.createElement('a');\n"
    "link.href = target;\n"
    "link.hidden = true;\n"
    "document.body.appendChild(link);\n"
    "link.click();\n"
    "link.remove();\n"
    "return true;";

} // namespace

// The wiring waits until the shared_ptr exists, because weak_from_this() yields an empty pointer
// while the constructor runs.
std::shared_ptr<Workspace> Workspace::create(Site site, Services services) {
    auto workspace = std::shared_ptr<Workspace>(new Workspace(std::move(site), std::move(services)));
    workspace->web_->setDelegate(workspace.get());
    workspace->updateSwipe();
    workspace->attachBridge();
    return workspace;
}

// Members are built in the order the class declares them: site_ must come before links_ and
// loads_, and services_ before watchdog_, which takes its scheduler. The web engine is moved out
// of the services before the rest is moved.
Workspace::Workspace(Site site, Services services)
    : site_(std::move(site)), links_(site_), loads_(site_), web_(std::move(services.web)),
      services_(std::move(services)),
      // The watchdog and its timer are this session's own, so they never outlive it.
      watchdog_(services_.scheduler, [this](LoadWatchdog::Stall stall) { stalled(stall); }) {
    chrome_.sidebar.set(services_.sidebarPreference ? services_.sidebarPreference() : true);
}

Workspace::~Workspace() {
    // close() has already detached the engine. Without it, the engine must drop its raw delegate
    // pointer before this object goes.
    if (!closed_) {
        web_->detach();
    }
}

bool Workspace::operations() const {
    return site_.isOperations(url());
}

std::optional<Destination> Workspace::selected() const {
    return Destination::selected(url() ? url()->path() : std::string());
}

// The first match wins, so the order matters: a foreign page shows its host, then come operations,
// a destination with exactly this path, the selected section and search. No address, or no match,
// gives the application's title.
std::string Workspace::title() const {
    if (!url()) {
        return appTitle;
    }
    if (!site_.owns(*url())) {
        return url()->host() && !url()->host()->empty() ? *url()->host() : "外部服务";
    }
    if (operations()) {
        return std::string(Destination::operations.label);
    }
    for (const Destination& destination : Destination::all) {
        if (destination.path == url()->path()) {
            return std::string(destination.label);
        }
    }
    if (auto section = selected()) {
        return std::string(section->label);
    }
    if (Site::isSearchPath(url()->path())) {
        return "搜索";
    }
    return appTitle;
}

// A gallery, a post page or too many in-page address changes each turn swiping off. The engine is
// not told by this query, so whatever changes one of these inputs must call updateSwipe()
// afterwards.
bool Workspace::swipe() const {
    return !gallery_ && inPageChanges_ <= historyFloodLimit && !(url() && Site::isPostPath(url()->path()));
}

void Workspace::updateSwipe() {
    web_->setSwipe(swipe());
}

void Workspace::setGallery(bool gallery) {
    gallery_ = gallery;
    updateSwipe();
}

void Workspace::setUnread(std::string unread) {
    page_.unread.set(std::move(unread));
}

void Workspace::setShowsOperationsEntry(bool shows) {
    chrome_.showsOperationsEntry.set(shows);
}

void Workspace::setNarrowSidebar(bool shown) {
    chrome_.narrowSidebar.set(shown);
}

void Workspace::open(const Url& url) {
    if (closed_ || !site_.owns(url)) {
        return;
    }
    loads_.opened(url);
    page_.failure.set(std::nullopt);
    web_->load(url);
}

void Workspace::go(const std::string& path) {
    auto target = site_.url(path);
    if (!target || closed_) {
        return;
    }
    // Only entering operations from outside asks about unsaved input here; moves within it, and
    // all other paths, go straight on.
    if (site_.isOperations(*target) && !operations()) {
        // The answer may run before allowsDiscard() returns or much later, so the target is copied
        // and the session is checked again.
        allowsDiscard([weak = weak_from_this(), target = *target](bool discard) {
            auto self = weak.lock();
            if (self && discard && !self->closed_) {
                self->unsaved_ = false; // given up: not asked about again if the load fails
                self->navigate(target);
            }
        });
        return;
    }
    navigate(*target);
}

void Workspace::navigate(const Url& target) {
    // Numbers this navigation so that an older router answer can be told apart. If two follow each
    // other as 5 and 6, the answer for 5 finds 6 here and does nothing.
    std::int64_t generation = ++generation_;
    closePanelOntoPage();
    setNarrowSidebar(false);

    // page() is the committed document, the one the script would run in; url() may already name
    // the target of a load in progress.
    auto current = web_->page();
    bool routable = current && site_.owns(*current) && Site::isCommunityPath(current->path()) &&
                    Site::isCommunityPath(target.path()) && !failure() && ready();
    if (!routable) {
        open(target);
        return;
    }
    web_->run(routerHandOff, {{"originURL", site_.serializedOrigin()}, {"target", target.str()}},
              WebEngine::World::page,
              [weak = weak_from_this(), generation, target](std::optional<bool> routed) {
                  auto self = weak.lock();
                  if (!self || self->closed_ || self->generation_ != generation) {
                      return;
                  }
                  // None means the script failed and false means the page declined; both fall back
                  // to a full load.
                  if (routed != true) {
                      self->open(target);
                  }
              });
}

void Workspace::show(std::optional<Panel> panel) {
    if (finding()) {
        endFind();
    }
    // Closing a panel gives the focus back where it was when the panel opened: the window's views know
    // that, so they do it.
    chrome_.panel.set(panel);
}

void Workspace::closePanelOntoPage() {
    // Read before show() clears the panel.
    const bool open = panel().has_value();
    show(std::nullopt);
    // What was chosen in the panel happens in the page, so the page takes the keys; without a panel the
    // focus stays where it is (a sidebar row clicked keeps it).
    if (open) {
        web_->focus();
    }
}

void Workspace::beginFind() {
    // Set directly, because show() would end a search that is already open and erase its text.
    chrome_.panel.set(std::nullopt);
    setNarrowSidebar(false);
    find_.active.set(true);
}

void Workspace::endFind() {
    find_.active.set(false);
    find_.text.set(std::string());
    find_.noMatch.set(false);
    // Voids a search still waiting for its answer, which could otherwise set noMatch again after
    // the reset above.
    ++findID_;
    web_->find("", false, [](bool) {});
}

void Workspace::setSearchText(std::string text) {
    // "无结果" belongs to the text that was searched: any other text hides it until the next search.
    if (find_.text.set(std::move(text))) {
        find_.noMatch.set(false);
    }
}

// Each search takes a new number and only the latest may report, so quick repeated searches cannot
// overwrite a newer result with an older one.
void Workspace::find(bool previous) {
    std::int64_t id = ++findID_;
    web_->find(find_.text.get(), previous, [weak = weak_from_this(), id](bool found) {
        auto self = weak.lock();
        if (!self || self->findID_ != id) {
            return;
        }
        // An empty text finds nothing by nature, so it is not reported as a miss.
        self->find_.noMatch.set(!self->find_.text->empty() && !found);
    });
}

void Workspace::share() {
    auto link = site_.publicLink(url());
    if (!link || !window_) {
        return;
    }
    window_->share(*link);
}

void Workspace::copyLink() {
    auto link = site_.publicLink(url());
    if (!link) {
        return;
    }
    if (services_.copyText) {
        services_.copyText(link->str());
    }
    notify("已拷贝公开链接");
}

void Workspace::openLinkInBrowser() {
    auto link = site_.publicLink(url());
    if (link && services_.openExternally) {
        services_.openExternally(*link);
    }
}

void Workspace::sendLinkByMail() {
    auto link = site_.publicLink(url());
    if (!link || !services_.openExternally) {
        return;
    }
    // The link becomes a value in the mail address's query, where a bare & would start another
    // field, so it is percent-encoded first.
    if (auto mail = Url::parse("mailto:?body=" + Url::percentEncoded(link->str()))) {
        services_.openExternally(*mail);
    }
}

void Workspace::stop() {
    if (!closed_) {
        web_->stop();
    }
}

void Workspace::reload() {
    if (!unsaved_) {
        reloadNow();
        return;
    }
    allowsDiscard([weak = weak_from_this()](bool discard) {
        auto self = weak.lock();
        if (self && discard && !self->closed_) {
            // Given up for this load. A load that fails brings no new page to report a clean state, so
            // the input would be asked about again at quit.
            self->unsaved_ = false;
            self->reloadNow();
        }
    });
}

void Workspace::reloadNow() {
    // After a failure the remembered address is loaded again through open(), which also takes the
    // failure cover away. With no such address the engine's plain reload has to do.
    if (failure() && loads_.retry()) {
        open(*loads_.retry());
    } else {
        web_->reload();
    }
}

void Workspace::goBack() {
    web_->goBack();
}

void Workspace::goForward() {
    web_->goForward();
}

// A compact window toggles the narrow sidebar, which is not stored; otherwise the regular sidebar
// flips and its new state is stored. Operations pages count as compact whenever the density is not
// empty, which includes the "normal" used when no density service is set.
void Workspace::toggleSidebar(bool compact) {
    std::string density = services_.density ? services_.density() : std::string("normal");
    if (compact || (operations() && !density.empty())) {
        setNarrowSidebar(!narrowSidebar());
        return;
    }
    chrome_.sidebar.set(!sidebar());
    if (services_.storeSidebar) {
        services_.storeSidebar(sidebar());
    }
}

void Workspace::setZoom(double value) {
    // Keeps one decimal so that repeated steps do not pile up floating-point error:
    // 1.2000000000000002 becomes 12 after scaling and rounding, then 1.2. The limit checks in
    // canZoomIn() and canZoomOut() compare against this value.
    double rounded = std::round(value * 10) / 10;
    chrome_.zoom.set(std::clamp(rounded, ChromeState::minimumZoom, ChromeState::maximumZoom));
    web_->setZoom(zoom());
}

void Workspace::zoomIn() {
    if (canZoomIn()) {
        setZoom(zoom() + ChromeState::zoomStep);
    }
}

void Workspace::zoomOut() {
    if (canZoomOut()) {
        setZoom(zoom() - ChromeState::zoomStep);
    }
}

void Workspace::actualSize() {
    setZoom(1);
}

void Workspace::openSkillFinder() {
    draftTask_.reset();
    if (skillFinder_) {
        skillFinder_->start("", std::nullopt, std::nullopt, false);
    }
    if (resetSkillFinder) {
        resetSkillFinder();
    }
    // Comes last, so the finder has been restarted before the panel appears.
    show(Panel::skills);
}

// close() does not reset the published history flags, so closed_ is checked as well.
bool Workspace::canGoBack() const {
    return !closed_ && back();
}

bool Workspace::canGoForward() const {
    return !closed_ && forward();
}

bool Workspace::canZoomIn() const {
    return !closed_ && zoom() < ChromeState::maximumZoom;
}

bool Workspace::canZoomOut() const {
    return !closed_ && zoom() > ChromeState::minimumZoom;
}

bool Workspace::hasPublicLink() const {
    return !closed_ && site_.publicLink(url()).has_value();
}

bool Workspace::canFindNext() const {
    return !closed_ && finding() && !searchText().empty();
}

// With nothing to ask, the answer is called with true before this returns, so callers must have
// their state in order before the call.
void Workspace::allowsDiscard(std::function<void(bool)> answer) {
    // Without a window there is nobody to ask; a session loses its window only when it closes.
    if (!unsaved_ || !window_) {
        answer(true);
        return;
    }
    window_->ask(discardQuestion, std::move(answer));
}

void Workspace::notify(std::string text) {
    // The previous notice's timer goes first; left running, it would clear the new text too early.
    // Without a scheduler the notice stays until another replaces it.
    noticeWork_.reset();
    notice_.text.set(std::move(text));
    if (!services_.scheduler) {
        return;
    }
    noticeWork_ = services_.scheduler->after(noticeDuration, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->noticeWork_.reset();
            self->notice_.text.set(std::nullopt);
        }
    });
}

// Each press closes one layer: the panel, then the search, then the narrow sidebar. False means
// that the key was not used here.
bool Workspace::escape() {
    if (closed_ || web_->composing()) {
        return false;
    }
    if (panel()) {
        show(std::nullopt);
        return true;
    }
    if (finding()) {
        endFind();
        return true;
    }
    if (narrowSidebar()) {
        setNarrowSidebar(false);
        return true;
    }
    return false;
}

void Workspace::close() {
    if (closed_) {
        return;
    }
    // Set before the teardown, so that a nested close() returns at once and late answers that
    // check it do nothing. The destructor also relies on it to skip a second detach.
    closed_ = true;
    draftTask_.reset();
    // No navigation carries the new number, so a router answer still on its way is ignored.
    ++generation_;
    prefObserver_.reset();
    resetObserver_.reset();
    noticeWork_.reset();
    watchdog_.stop();
    web_->stop();
    web_->setMessageHandler(nullptr);
    web_->detach();
    window_.reset();
}

void Workspace::refresh() {
    auto current = web_->url();
    // While a load is under way the web view names its target; otherwise the document it shows.
    if (!web_->isLoading()) {
        committedUrl_ = current;
    }
    // A new address while nothing loads is the document's own (history.pushState or a fragment).
    if (current != url() && !web_->isLoading() && inPageChanges_ <= historyFloodLimit) {
        // The test compares with the address published last, so it has to run before
        // page_.url.set() below. Counting stops one past the limit: with a limit of 10 it would
        // reach 11, enough for swipe() to turn off.
        ++inPageChanges_;
    }
    // set() tells whether the address changed; the search, swipe, badge and title are only brought
    // up to date when it did.
    if (page_.url.set(current)) {
        if (finding()) {
            endFind();
        }
        updateSwipe();
        loads_.shown(current, failure().has_value());
        // The unread badge belongs to community pages, so it is cleared on any other page.
        if (!current || !Site::isCommunityPath(current->path())) {
            setUnread(std::string());
        }
        if (window_) {
            std::string name = title();
            // A page called "搜索" gives "搜索 · 维莫奥屿", while the application's own title is not
            // doubled.
            window_->setTitle(name == appTitle ? name : name + " · " + appTitle);
        }
    }
    // Outside the address check, because history and loading can change while the address stays
    // the same.
    page_.back.set(web_->canGoBack());
    page_.forward.set(web_->canGoForward());
    page_.loading.set(web_->isLoading());
}

} // namespace ostrel
