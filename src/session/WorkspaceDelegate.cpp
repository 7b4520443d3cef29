// The web view's delegate side of a browsing session: the link policy on every request and response,
// load events, new-window requests and page dialogs.
#include <memory>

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
    return current && site_.owns(*current) && action.source && site_.owns(*action.source);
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
    if (site_.service(target)) {
        auto current = web_->page();
        if (isTrusted || (action.source && site_.service(*action.source)) ||
            (current && site_.service(*current))) {
            return Policy::allow;
        }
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
    if (site_.owns(url) || site_.service(url)) {
        if (response.http && response.status >= 500 && response.status <= 599) {
            loadTimeout_.reset();
            page_.failure.set("奥屿暂时无法响应，请稍后重试。");
            return Policy::cancel;
        }
        if (response.http && response.status == 429) {
            loadTimeout_.reset();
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
    if (services_.scheduler) {
        loadTimeout_ = services_.scheduler->after(requestTimeout, [weak = weak_from_this()] {
            auto self = weak.lock();
            if (!self || self->closed_) {
                return;
            }
            self->loadTimeout_.reset();
            self->web_->stop();
            self->page_.failure.set(std::string(*LoadError::message(LoadError::Kind::timedOut)));
        });
    }
}

void Workspace::committed() {
    if (closed_) {
        return;
    }
    loadTimeout_.reset();
    web_->setVisible(true);
    chrome_.showsOperationsEntry.set(false);
    epoch_ = 0;
    unsaved_ = false;
    gallery_ = false;
    updateSwipe();
}

void Workspace::finished() {
    if (closed_) {
        return;
    }
    loadTimeout_.reset();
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
        loadTimeout_.reset();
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
    loadTimeout_.reset();
    page_.failure.set("此页面已停止响应，请重新载入。");
}

void Workspace::changed() {
    if (!closed_) {
        refresh();
    }
}

void Workspace::progressed(double progress) {
    if (!closed_) {
        page_.progress.set(progress);
    }
}

void Workspace::requestedWindow(const NavigationAction& action) {
    if (closed_ || !action.target) {
        return;
    }
    auto current = web_->page();
    if (!current || !site_.owns(*current) || !action.source || !site_.owns(*action.source)) {
        return;
    }
    if (site_.owns(*action.target)) {
        if (newWindow) {
            newWindow(*action.target);
        }
    } else if (site_.service(*action.target)) {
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
    WorkspaceWindow::PageDialog page{
        .kind = dialog.kind,
        .title = frame->host() && !frame->host()->empty() ? *frame->host() : "维莫奥屿",
        .text = text::firstCharacters(dialog.message, dialogTextLimit),
        .defaultText = dialog.defaultText,
    };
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

} // namespace ostrel
