// The web view's delegate side of a browsing session: the link policy on every request and response,
// load events, new-window requests and page dialogs.
#include <memory>
#include <utility>

#include "base/Text.h"
#include "session/Workspace.h"

namespace ostrel {
namespace {

constexpr const char* refusedLink = "此链接未在应用内打开";
constexpr const char* refusedDownload = "请通过原网站下载此文件";
constexpr std::size_t dialogTextLimit = 2400;

bool hasScheme(const Url& url, std::string_view scheme) {
    return url.scheme() && *url.scheme() == scheme;
}

} // namespace

bool Workspace::trusted(const NavigationAction& action) const {
    auto current = web_->page();
    // The Referer, when the engine gave one, names the frame that started the request; a foreign frame
    // inside a site page is not the site.
    if (action.referrer && !site_.owns(*action.referrer)) {
        return false;
    }
    return current && site_.owns(*current) && action.source && site_.owns(*action.source);
}

// A sign-in or payment flow starts only from a site page, and may then move between its own pages and
// back to the site. The frame that started a navigation is known only through the Referer the engine
// gave its request: a link in a foreign frame carries that frame's origin even when the main frame shows
// a site page.
bool Workspace::startsService(const std::optional<Url>& referrer) const {
    // The committed page: while a load is under way the web view already names its target.
    const auto& current = committedUrl_;
    if (current && site_.service(*current)) {
        return true;
    }
    if (!referrer) {
        return false;
    }
    return site_.service(*referrer) || (current && site_.owns(*current) && site_.owns(*referrer));
}

Policy Workspace::decideAction(const NavigationAction& action) {
    if (closed_ || !action.target) {
        return Policy::cancel;
    }
    const Url& target = *action.target;
    bool isTrusted = trusted(action);

    if (action.download) {
        if (isTrusted && site_.permitsDownload(target)) {
            return Policy::download;
        }
        notify(refusedDownload);
        return Policy::cancel;
    }

    switch (action.frame) {
    case NavigationAction::Frame::main:
    case NavigationAction::Frame::newWindow:
        return decideMainFrame(action, isTrusted);
    case NavigationAction::Frame::unknown:
        // Frame content and script-assigned locations look alike here. What a frame may load is allowed
        // now; the response policy then applies the main-frame rules, where WebKitGTK names the main frame.
        if (hasScheme(target, "https") || hasScheme(target, "about") || hasScheme(target, "blob") ||
            hasScheme(target, "data") || site_.owns(target)) {
            return Policy::allow;
        }
        return decideMainFrame(action, isTrusted);
    case NavigationAction::Frame::sub:
        break;
    }
    if (hasScheme(target, "https") || hasScheme(target, "about") || hasScheme(target, "blob") ||
        hasScheme(target, "data")) {
        return Policy::allow;
    }
    return site_.owns(target) ? Policy::allow : Policy::cancel;
}

Policy Workspace::decideMainFrame(const NavigationAction& action, bool isTrusted) {
    const Url& target = *action.target;
    if (site_.owns(target)) {
        return Policy::allow;
    }
    if (site_.service(target) && startsService(action.referrer)) {
        return Policy::allow;
    }
    if (hasScheme(target, "blob") && isTrusted && site_.permitsDownload(target)) {
        return Policy::download;
    }
    if (Site::external(target) && isTrusted && action.type == NavigationAction::Type::linkActivated &&
        action.method == "GET" && site_.isProduction()) {
        if (services_.openExternally) {
            services_.openExternally(target);
        }
    } else if (target.str() != "about:blank") {
        notify(refusedLink);
    }
    return Policy::cancel;
}

Policy Workspace::decideResponse(const NavigationResponse& response) {
    if (closed_ || !response.url) {
        return Policy::cancel;
    }
    const Url& url = *response.url;
    if (response.http && text::asciiLowercased(response.contentDisposition).starts_with("attachment")) {
        return site_.permitsDownload(url) ? Policy::download : Policy::cancel;
    }
    if (!response.displayable) {
        return site_.permitsDownload(url) ? Policy::download : Policy::cancel;
    }
    if (!response.mainFrame) {
        return Policy::allow;
    }
    if (site_.service(url) && !site_.owns(url) && !startsService(response.referrer) &&
        std::exchange(requestedService_, std::nullopt) != url) {
        // A sign-in or payment page that no site page asked for: a foreign frame assigned it to the main
        // frame, or its address was dropped onto the page.
        notify(refusedLink);
        return Policy::cancel;
    }
    if (site_.owns(url) || site_.service(url)) {
        if (response.http && response.status >= 500 && response.status <= 599) {
            watchdog_.stop();
            page_.failure.set("奥屿暂时无法响应，请稍后重试。");
            return Policy::cancel;
        }
        if (response.http && response.status == 429) {
            watchdog_.stop();
            page_.failure.set("访问较多，请稍后再试。");
            return Policy::cancel;
        }
        return Policy::allow;
    }
    // A foreign page reached the main frame through a request whose frame WebKitGTK did not name.
    notify(refusedLink);
    return Policy::cancel;
}

void Workspace::started() {
    if (closed_) {
        return;
    }
    page_.failure.set(std::nullopt);
    page_.progress.set(0);
    loadFinished_ = false;
    watchdog_.started();
}

void Workspace::committed() {
    if (closed_) {
        return;
    }
    watchdog_.activity();
    ++documentNumber_;
    inPageChanges_ = 0;
    committedUrl_ = web_->url();
    dialogs_.newPage();
    web_->setVisible(true);
    chrome_.showsOperationsEntry.set(false);
    epoch_ = 0;
    unsaved_ = false;
    gallery_ = false;
    updateSwipe();
    leaveIfRefused();
}

// Documents that have no response (about:blank, a script's javascript: or data: document) reach the
// main frame without a response decision; what the response policy would have refused is left at once.
void Workspace::leaveIfRefused() {
    auto current = web_->url();
    if (!current || site_.owns(*current) || site_.service(*current)) {
        return;
    }
    if (current->str() != "about:blank") {
        notify(refusedLink);
    }
    if (web_->canGoBack()) {
        web_->goBack();
    } else if (auto discover = site_.url(std::string(Destination::discover.path))) {
        open(*discover);
    }
}

void Workspace::finished() {
    if (closed_) {
        return;
    }
    watchdog_.stop();
    loadFinished_ = true;
    if (auto current = web_->url(); current && site_.owns(*current)) {
        if (current != endedUrl_) {
            endedUrl_.reset();
        }
        loadedUrl_ = current;
    }
    page_.failure.set(std::nullopt);
    page_.ready.set(true);
    syncPreferences();
}

void Workspace::failed(const LoadError& error) {
    if (closed_) {
        return;
    }
    // A load ended by a policy decision (a download, a refused response) waits for nothing more; a
    // cancelled one may have been replaced by a newer load whose timer this must not stop.
    if (error.kind != LoadError::Kind::cancelled) {
        watchdog_.stop();
    }
    auto message = LoadError::message(error.kind);
    if (!message) {
        return;
    }
    if (error.failingUrl && site_.owns(*error.failingUrl)) {
        retryURL_ = error.failingUrl;
    }
    page_.failure.set(std::string(*message));
}

void Workspace::terminated() {
    if (closed_) {
        return;
    }
    watchdog_.stop();
    // WebKit itself ends the web process of a page that redirects into the file system (in any frame),
    // before any decision is asked. The retry reopens the page only when its process ended after it had
    // loaded, for the first time; a load under way, or the same page again, is left for the last page
    // that loaded, or the discover page.
    const auto ended = retryURL_;
    if (ended && (!loadFinished_ || ended == endedUrl_)) {
        if (loadedUrl_ && loadedUrl_ != ended) {
            retryURL_ = loadedUrl_;
        } else {
            retryURL_ = site_.url(std::string(Destination::discover.path));
        }
    }
    endedUrl_ = ended;
    page_.failure.set("此页面已停止响应，请重新载入。");
}

void Workspace::documentLoaded() {
    if (!closed_) {
        watchdog_.documentLoaded();
    }
}

void Workspace::stalled(LoadWatchdog::Stall stall) {
    if (closed_) {
        return;
    }
    web_->stop();
    if (stall == LoadWatchdog::Stall::document) {
        page_.failure.set(std::string(*LoadError::message(LoadError::Kind::timedOut)));
        return;
    }
    // Only sub-resources stalled: the page is there, and stopping makes it count as loaded.
    finished();
}

void Workspace::changed() {
    if (!closed_) {
        refresh();
    }
}

void Workspace::progressed(double progress) {
    if (!closed_ && page_.progress.set(progress)) {
        watchdog_.activity();
    }
}

void Workspace::requestedWindow(const NavigationAction& action) {
    if (closed_ || !action.target) {
        return;
    }
    if (!trusted(action)) {
        return;
    }
    if (site_.owns(*action.target)) {
        auto now = services_.scheduler ? services_.scheduler->elapsed() : std::chrono::milliseconds{};
        if (windowOpened_ && now - *windowOpened_ < windowRequestInterval) {
            return;
        }
        windowOpened_ = now;
        if (newWindow) {
            newWindow(*action.target);
        }
    } else if (site_.service(*action.target) && startsService(action.referrer)) {
        requestedService_ = action.target;
        web_->load(*action.target);
    }
}

bool Workspace::permitsDialog(const std::optional<Url>& frame) const {
    auto current = web_->page();
    if (!current || !frame) {
        return false;
    }
    if (site_.owns(*current) && site_.owns(*frame)) {
        return true;
    }
    if (site_.service(*current)) {
        return current->lowercaseHost() == frame->lowercaseHost();
    }
    return false;
}

void Workspace::dialog(const WebEngine::Dialog& dialog, WebEngine::DialogAnswer answer) {
    // WebKitGTK does not say which frame opened a dialog; a document-start script answers the dialogs of
    // frames from other origins inside the frame, so what arrives here is the main frame's.
    auto frame = web_->page();
    if (closed_ || !window_ || !permitsDialog(frame)) {
        answer(std::nullopt);
        return;
    }
    auto verdict =
        dialogs_.next(services_.scheduler ? services_.scheduler->elapsed() : std::chrono::milliseconds{});
    if (verdict == DialogFloodGuard::Verdict::dismiss) {
        answer(std::nullopt);
        return;
    }
    WorkspaceWindow::PageDialog page{
        .kind = dialog.kind,
        .title = frame->host() && !frame->host()->empty() ? *frame->host() : "维莫奥屿",
        .text = text::firstCharacters(dialog.message, dialogTextLimit),
        .defaultText = dialog.defaultText,
        .block = nullptr,
    };
    if (verdict == DialogFloodGuard::Verdict::showWithBlock) {
        page.block = [weak = weak_from_this(), number = documentNumber_] {
            auto self = weak.lock();
            if (self && self->documentNumber_ == number) {
                self->dialogs_.block();
            }
        };
    }
    window_->showDialog(page, std::move(answer));
}

void Workspace::chooseFiles(const WebEngine::FileRequest& request, WebEngine::FileAnswer answer) {
    auto current = web_->page();
    if (closed_ || !window_ || !permitsDialog(current) || !current || !site_.owns(*current)) {
        answer(std::nullopt);
        return;
    }
    window_->chooseFiles(request, std::move(answer));
}

// Only the site itself may ask for a password: a foreign frame's question over a site page would look like
// the site's, whatever its realm says.
void Workspace::authenticate(const WebEngine::CredentialRequest& request,
                             WebEngine::CredentialAnswer answer) {
    if (closed_ || !window_ || request.proxy || !request.origin || !site_.owns(*request.origin)) {
        answer(std::nullopt);
        return;
    }
    window_->askCredential(request.origin->host().value_or(request.host), std::move(answer));
}

} // namespace ostrel
