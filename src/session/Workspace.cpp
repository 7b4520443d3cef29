#include "session/Workspace.h"

#include <algorithm>
#include <cmath>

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

bool startsWith(const std::string& text, std::string_view prefix) {
    return text.starts_with(prefix);
}

} // namespace

std::shared_ptr<Workspace> Workspace::create(Site site, Services services) {
    auto workspace = std::shared_ptr<Workspace>(new Workspace(std::move(site), std::move(services)));
    workspace->web_->setDelegate(workspace.get());
    workspace->updateSwipe();
    return workspace;
}

Workspace::Workspace(Site site, Services services)
    : site_(std::move(site)), web_(std::move(services.web)), services_(std::move(services)),
      // The watchdog and its timer are this session's own, so they never outlive it.
      watchdog_(services_.scheduler, [this](LoadWatchdog::Stall stall) { stalled(stall); }) {
    sidebar_ = services_.sidebarPreference ? services_.sidebarPreference() : true;
}

Workspace::~Workspace() {
    if (!closed_) {
        web_->detach();
    }
}

bool Workspace::operations() const {
    return site_.isOperations(url_);
}

std::optional<Destination> Workspace::selected() const {
    return Destination::selected(url_ ? url_->path() : std::string());
}

std::string Workspace::title() const {
    if (!url_) {
        return appTitle;
    }
    if (!site_.owns(*url_)) {
        return url_->host() && !url_->host()->empty() ? *url_->host() : "外部服务";
    }
    if (operations()) {
        return std::string(Destination::operations.label);
    }
    for (const Destination& destination : Destination::all) {
        if (destination.path == url_->path()) {
            return std::string(destination.label);
        }
    }
    if (auto section = selected()) {
        return std::string(section->label);
    }
    if (url_->path() == "/community/search") {
        return "搜索";
    }
    return appTitle;
}

bool Workspace::swipe() const {
    return !gallery_ && inPageChanges_ <= historyFloodLimit &&
           !(url_ && startsWith(url_->path(), "/community/post/"));
}

void Workspace::updateSwipe() {
    web_->setSwipe(swipe());
}

void Workspace::setGallery(bool gallery) {
    gallery_ = gallery;
    updateSwipe();
}

void Workspace::setUnread(std::string unread) {
    assignIfChanged(unread_, std::move(unread), Property::unread);
}

void Workspace::setShowsOperationsEntry(bool shows) {
    assignIfChanged(showsOperationsEntry_, shows, Property::showsOperationsEntry);
}

void Workspace::setFailure(std::optional<std::string> failure) {
    assign(failure_, std::move(failure), Property::failure);
}

void Workspace::setNotice(std::optional<std::string> notice) {
    assign(notice_, std::move(notice), Property::notice);
}

void Workspace::setPanel(std::optional<Panel> panel) {
    assign(panel_, panel, Property::panel);
}

void Workspace::setFinding(bool finding) {
    assign(finding_, finding, Property::finding);
}

void Workspace::setNoMatch(bool noMatch) {
    assign(noMatch_, noMatch, Property::noMatch);
}

void Workspace::setProgress(double progress) {
    assign(progress_, progress, Property::progress);
}

void Workspace::setReady() {
    assign(ready_, true, Property::ready);
}

void Workspace::setNarrowSidebar(bool shown) {
    assign(narrowSidebar_, shown, Property::narrowSidebar);
}

void Workspace::open(const Url& url) {
    if (closed_ || !site_.owns(url)) {
        return;
    }
    retryURL_ = url;
    setFailure(std::nullopt);
    web_->load(url);
}

void Workspace::go(const std::string& path) {
    auto target = site_.url(path);
    if (!target || closed_) {
        return;
    }
    if (site_.isOperations(*target) && !operations()) {
        allowsDiscard([weak = weak_from_this(), target = *target](bool discard) {
            auto self = weak.lock();
            if (self && discard && !self->closed_) {
                self->navigate(target);
            }
        });
        return;
    }
    navigate(*target);
}

void Workspace::navigate(const Url& target) {
    std::int64_t generation = ++generation_;
    show(std::nullopt);
    setNarrowSidebar(false);

    auto current = web_->url();
    bool routable = current && site_.owns(*current) && startsWith(current->path(), "/community/") &&
                    startsWith(target.path(), "/community/") && !failure_ && ready_;
    if (!routable) {
        fullLoad(target);
        return;
    }
    web_->run(routerHandOff, {{"originURL", site_.serializedOrigin()}, {"target", target.str()}},
              WebEngine::World::page,
              [weak = weak_from_this(), generation, target](std::optional<bool> routed) {
                  auto self = weak.lock();
                  if (!self || self->closed_ || self->generation_ != generation) {
                      return;
                  }
                  if (routed != true) {
                      self->fullLoad(target);
                  }
              });
}

void Workspace::fullLoad(const Url& target) {
    open(target);
}

void Workspace::show(std::optional<Panel> panel) {
    if (finding_) {
        endFind();
    }
    setPanel(panel);
    if (!panel) {
        web_->focus();
    }
}

void Workspace::beginFind() {
    setPanel(std::nullopt);
    setNarrowSidebar(false);
    setFinding(true);
}

void Workspace::endFind() {
    setFinding(false);
    assign(searchText_, std::string(), Property::searchText);
    setNoMatch(false);
    ++findID_;
    web_->find("", false, [](bool) {});
    web_->focus();
}

void Workspace::setSearchText(std::string text) {
    assign(searchText_, std::move(text), Property::searchText);
}

void Workspace::find(bool previous) {
    std::int64_t id = ++findID_;
    web_->find(searchText_, previous, [weak = weak_from_this(), id](bool found) {
        auto self = weak.lock();
        if (!self || self->findID_ != id) {
            return;
        }
        self->setNoMatch(!self->searchText_.empty() && !found);
    });
}

void Workspace::share() {
    auto link = site_.publicLink(url_);
    if (!link || !window_) {
        return;
    }
    window_->share(*link);
}

void Workspace::copyLink() {
    auto link = site_.publicLink(url_);
    if (!link) {
        return;
    }
    if (services_.copyText) {
        services_.copyText(link->str());
    }
    notify("已拷贝公开链接");
}

void Workspace::reload() {
    if (!unsaved_) {
        reloadNow();
        return;
    }
    allowsDiscard([weak = weak_from_this()](bool discard) {
        auto self = weak.lock();
        if (self && discard && !self->closed_) {
            self->reloadNow();
        }
    });
}

void Workspace::reloadNow() {
    if (failure_ && retryURL_) {
        open(*retryURL_);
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

void Workspace::toggleSidebar(bool compact) {
    std::string density = services_.density ? services_.density() : std::string("normal");
    if (compact || (operations() && !density.empty())) {
        setNarrowSidebar(!narrowSidebar_);
        return;
    }
    assign(sidebar_, !sidebar_, Property::sidebar);
    if (services_.storeSidebar) {
        services_.storeSidebar(sidebar_);
    }
}

void Workspace::setZoom(double value) {
    double rounded = std::round(value * 10) / 10;
    assign(zoom_, std::clamp(rounded, 0.8, 2.0), Property::zoom);
    web_->setZoom(zoom_);
}

void Workspace::allowsDiscard(std::function<void(bool)> answer) {
    // Without a window there is nobody to ask; a session loses its window only when it closes.
    if (!unsaved_ || !window_) {
        answer(true);
        return;
    }
    window_->ask(discardQuestion, std::move(answer));
}

void Workspace::notify(std::string text) {
    noticeWork_.reset();
    setNotice(std::move(text));
    if (!services_.scheduler) {
        return;
    }
    noticeWork_ = services_.scheduler->after(noticeDuration, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->noticeWork_.reset();
            self->setNotice(std::nullopt);
        }
    });
}

bool Workspace::escape() {
    if (closed_ || web_->composing()) {
        return false;
    }
    if (panel_) {
        show(std::nullopt);
        return true;
    }
    if (finding_) {
        endFind();
        return true;
    }
    if (narrowSidebar_) {
        setNarrowSidebar(false);
        return true;
    }
    return false;
}

void Workspace::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    ++generation_;
    noticeWork_.reset();
    watchdog_.stop();
    web_->stop();
    web_->detach();
    window_.reset();
}

void Workspace::refresh() {
    auto current = web_->url();
    // While a load is under way the web view names its target; otherwise the document it shows.
    if (!web_->isLoading()) {
        committedUrl_ = current;
    }
    if (current != url_) {
        // A new address while nothing loads is the document's own (history.pushState or a fragment).
        if (!web_->isLoading() && inPageChanges_ <= historyFloodLimit) {
            ++inPageChanges_;
        }
        assign(url_, current, Property::url);
        if (finding_) {
            endFind();
        }
        updateSwipe();
        // While a failure is shown the address that failed stays the one to retry, even though the web
        // view has gone back to showing the last committed page.
        if (current && site_.owns(*current) && !failure_) {
            retryURL_ = current;
        }
        if (!current || !startsWith(current->path(), "/community/")) {
            setUnread(std::string());
        }
        if (window_) {
            std::string name = title();
            window_->setTitle(name == appTitle ? name : name + " · " + appTitle);
        }
    }
    assignIfChanged(back_, web_->canGoBack(), Property::back);
    assignIfChanged(forward_, web_->canGoForward(), Property::forward);
    assignIfChanged(loading_, web_->isLoading(), Property::loading);
}

} // namespace ostrel
