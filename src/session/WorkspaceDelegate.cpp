// The web view's delegate side of a browsing session: the link policy's verdicts on every request and
// response carried out, load events, new-window requests and page dialogs.
#include <memory>
#include <string>
#include <utility>

#include "base/Text.h"
#include "session/Workspace.h"

namespace ostrel {
namespace {

constexpr std::size_t dialogTextLimit = 2400;

} // namespace

LinkPolicy::Page Workspace::pageFacts() const {
    return {.shown = web_->page(), .committed = committedUrl_};
}

Policy Workspace::carryOut(const LinkPolicy::Verdict& verdict) {
    if (verdict.external && services_.openExternally) {
        services_.openExternally(*verdict.external);
    }
    if (verdict.failure) {
        watchdog_.stop();
        page_.failure.set(std::string(*verdict.failure));
    }
    if (verdict.notice) {
        notify(std::string(*verdict.notice));
    }
    return verdict.policy;
}

Policy Workspace::decideAction(const NavigationAction& action) {
    return closed_ ? Policy::cancel : carryOut(links_.action(action, pageFacts()));
}

Policy Workspace::decideResponse(const NavigationResponse& response) {
    return closed_ ? Policy::cancel : carryOut(links_.response(response, pageFacts()));
}

void Workspace::started() {
    if (closed_) {
        return;
    }
    page_.failure.set(std::nullopt);
    page_.progress.set(0);
    loads_.started();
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

// A document that reached the main frame without a response decision, and that the response policy
// would have refused, is left at once.
void Workspace::leaveIfRefused() {
    auto current = web_->url();
    if (!current || carryOut(links_.document(*current)) == Policy::allow) {
        return;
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
    loads_.finished(web_->url());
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
    loads_.failed(error.failingUrl);
    page_.failure.set(std::string(*message));
}

void Workspace::terminated() {
    if (closed_) {
        return;
    }
    watchdog_.stop();
    loads_.terminated();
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
    if (closed_) {
        return;
    }
    switch (links_.window(action, pageFacts())) {
    case LinkPolicy::WindowRequest::nothing:
        break;
    case LinkPolicy::WindowRequest::openWindow: {
        auto now = services_.scheduler ? services_.scheduler->elapsed() : std::chrono::milliseconds{};
        if (windowOpened_ && now - *windowOpened_ < windowRequestInterval) {
            return;
        }
        windowOpened_ = now;
        if (newWindow) {
            newWindow(*action.target);
        }
        break;
    }
    case LinkPolicy::WindowRequest::loadHere:
        web_->load(*action.target);
        break;
    }
}

bool Workspace::permitsDialog(const std::optional<Url>& frame) const {
    return links_.permitsDialog(web_->page(), frame);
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
