// The site's link policy for one window: from the facts of a request or a response and of what the window
// shows, a verdict and what the user is told. It decides only; the session carries the verdict out.
#pragma once

#include <optional>
#include <string_view>

#include "base/Url.h"
#include "session/Navigation.h"
#include "site/Site.h"

namespace ostrel {

class LinkPolicy {
public:
    static constexpr std::string_view refusedLink = "此链接未在应用内打开";
    static constexpr std::string_view refusedDownload = "请通过原网站下载此文件";

    // What the window shows when the engine asks.
    struct Page {
        // The page the web view names: while a load is under way, its target.
        std::optional<Url> shown;
        // The document last committed.
        std::optional<Url> committed;
    };

    struct Verdict {
        Policy policy = Policy::cancel;
        // The notice the window shows.
        std::optional<std::string_view> notice{};
        // An address for the desktop's browser or mail program.
        std::optional<Url> external{};
        // The load failure shown in place of the page; its load waits for nothing more.
        std::optional<std::string_view> failure{};

        friend bool operator==(const Verdict&, const Verdict&) = default;
    };

    // What a page's request for a new window does.
    enum class WindowRequest { nothing, openWindow, loadHere };

    explicit LinkPolicy(Site site) : site_(std::move(site)) {}

    const Site& site() const { return site_; }

    // A request to load `action.target`.
    Verdict action(const NavigationAction& action, const Page& page) const;
    // A response for the window; a sign-in or payment page that `window` chose to load here is let through
    // once.
    Verdict response(const NavigationResponse& response, const Page& page);
    // A request for a new window; loading here remembers the page for its response.
    WindowRequest window(const NavigationAction& action, const Page& page);
    // A document that reached the main frame without a response decision: `allow` keeps it, `cancel`
    // leaves it.
    Verdict document(const Url& current) const;
    // Whether a page dialog or file chooser may be shown for `frame` while the window shows `page`.
    bool permitsDialog(const std::optional<Url>& page, const std::optional<Url>& frame) const;

private:
    bool trusted(const NavigationAction& action, const Page& page) const;
    bool startsService(const std::optional<Url>& referrer, const Page& page) const;
    Verdict mainFrame(const NavigationAction& action, bool isTrusted, const Page& page) const;

    Site site_;
    // A sign-in or payment page that this window itself loads for a site page's new-window request.
    std::optional<Url> requestedService_;
};

} // namespace ostrel
