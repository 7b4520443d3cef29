#include "session/LinkPolicy.h"

#include <utility>

#include "base/Text.h"

namespace ostrel {
namespace {

bool hasScheme(const Url& url, std::string_view scheme) {
    return url.scheme() && *url.scheme() == scheme;
}

// What any frame may load: the web's pages and the engine's own documents.
bool frameContent(const Url& target) {
    return hasScheme(target, "https") || hasScheme(target, "about") || hasScheme(target, "blob") ||
           hasScheme(target, "data");
}

LinkPolicy::Verdict refused() {
    return {.policy = Policy::cancel, .notice = LinkPolicy::refusedLink};
}

} // namespace

bool LinkPolicy::trusted(const NavigationAction& action, const Page& page) const {
    // The Referer, when the engine gave one, names the frame that started the request; a foreign frame
    // inside a site page is not the site.
    if (action.referrer && !site_.owns(*action.referrer)) {
        return false;
    }
    return page.shown && site_.owns(*page.shown) && action.source && site_.owns(*action.source);
}

// A sign-in or payment flow starts only from a site page, and may then move between its own pages and
// back to the site. The frame that started a navigation is known only through the Referer the engine
// gave its request: a link in a foreign frame carries that frame's origin even when the main frame shows
// a site page.
bool LinkPolicy::startsService(const std::optional<Url>& referrer, const Page& page) const {
    // The committed page: while a load is under way the web view already names its target.
    const auto& current = page.committed;
    if (current && site_.service(*current)) {
        return true;
    }
    if (!referrer) {
        return false;
    }
    return site_.service(*referrer) || (current && site_.owns(*current) && site_.owns(*referrer));
}

LinkPolicy::Verdict LinkPolicy::action(const NavigationAction& action, const Page& page) const {
    if (!action.target) {
        return {};
    }
    const Url& target = *action.target;
    bool isTrusted = trusted(action, page);

    if (action.download) {
        if (isTrusted && site_.permitsDownload(target)) {
            return {.policy = Policy::download};
        }
        return {.policy = Policy::cancel, .notice = refusedDownload};
    }

    switch (action.frame) {
    case NavigationAction::Frame::main:
    case NavigationAction::Frame::newWindow:
        return mainFrame(action, isTrusted, page);
    case NavigationAction::Frame::unknown:
        // Frame content and script-assigned locations look alike here. What a frame may load is allowed
        // now; the response policy then applies the main-frame rules, where WebKitGTK names the main frame.
        if (frameContent(target) || site_.owns(target)) {
            return {.policy = Policy::allow};
        }
        return mainFrame(action, isTrusted, page);
    case NavigationAction::Frame::sub:
        break;
    }
    return {.policy = frameContent(target) || site_.owns(target) ? Policy::allow : Policy::cancel};
}

LinkPolicy::Verdict LinkPolicy::mainFrame(const NavigationAction& action, bool isTrusted,
                                          const Page& page) const {
    const Url& target = *action.target;
    if (site_.owns(target)) {
        return {.policy = Policy::allow};
    }
    if (site_.service(target) && startsService(action.referrer, page)) {
        return {.policy = Policy::allow};
    }
    if (hasScheme(target, "blob") && isTrusted && site_.permitsDownload(target)) {
        return {.policy = Policy::download};
    }
    if (Site::external(target) && isTrusted && action.type == NavigationAction::Type::linkActivated &&
        action.method == "GET" && site_.isProduction()) {
        return {.policy = Policy::cancel, .external = target};
    }
    if (target.str() != "about:blank") {
        return refused();
    }
    return {};
}

LinkPolicy::Verdict LinkPolicy::response(const NavigationResponse& response, const Page& page) {
    if (!response.url) {
        return {};
    }
    const Url& url = *response.url;
    // The engine names the frame that started a request only through its Referer: one that is neither
    // the site's nor a sign-in or payment page's is a foreign frame's.
    const bool foreignStart =
        response.referrer && !site_.owns(*response.referrer) && !site_.service(*response.referrer);
    if ((response.http && text::asciiLowercased(response.contentDisposition).starts_with("attachment")) ||
        !response.displayable) {
        if (!site_.permitsDownload(url)) {
            return {.policy = Policy::cancel};
        }
        // A file is saved for a site page only: a foreign frame loading it into itself, a child or the top
        // page would open a save dialog with no click on the site.
        if (foreignStart || (!response.mainFrame && !response.referrer)) {
            return {.policy = Policy::cancel, .notice = refusedDownload};
        }
        return {.policy = Policy::download};
    }
    if (!response.mainFrame) {
        return {.policy = Policy::allow};
    }
    // A foreign frame may not replace the site page it sits in (and any unsaved input there), even with
    // another site page.
    if (foreignStart && page.committed && site_.owns(*page.committed) && site_.owns(url)) {
        return refused();
    }
    if (site_.service(url) && !site_.owns(url) && !startsService(response.referrer, page) &&
        std::exchange(requestedService_, std::nullopt) != url) {
        // A sign-in or payment page that no site page asked for: a foreign frame assigned it to the main
        // frame, or its address was dropped onto the page.
        return refused();
    }
    if (site_.owns(url) || site_.service(url)) {
        if (response.http && response.status >= 500 && response.status <= 599) {
            return {.policy = Policy::cancel, .failure = "奥屿暂时无法响应，请稍后重试。"};
        }
        if (response.http && response.status == 429) {
            return {.policy = Policy::cancel, .failure = "访问较多，请稍后再试。"};
        }
        return {.policy = Policy::allow};
    }
    // A foreign page reached the main frame through a request whose frame WebKitGTK did not name.
    return refused();
}

LinkPolicy::WindowRequest LinkPolicy::window(const NavigationAction& action, const Page& page) {
    if (!action.target || !trusted(action, page)) {
        return WindowRequest::nothing;
    }
    if (site_.owns(*action.target)) {
        return WindowRequest::openWindow;
    }
    if (site_.service(*action.target) && startsService(action.referrer, page)) {
        requestedService_ = action.target;
        return WindowRequest::loadHere;
    }
    return WindowRequest::nothing;
}

// Documents that have no response (about:blank, a script's javascript: or data: document) reach the
// main frame without a response decision; what the response policy would have refused is left at once.
LinkPolicy::Verdict LinkPolicy::document(const Url& current) const {
    if (site_.owns(current) || site_.service(current)) {
        return {.policy = Policy::allow};
    }
    if (current.str() != "about:blank") {
        return refused();
    }
    return {};
}

bool LinkPolicy::permitsDialog(const std::optional<Url>& page, const std::optional<Url>& frame) const {
    if (!page || !frame) {
        return false;
    }
    if (site_.owns(*page) && site_.owns(*frame)) {
        return true;
    }
    if (site_.service(*page)) {
        return page->lowercaseHost() == frame->lowercaseHost();
    }
    return false;
}

} // namespace ostrel
