// Which page a window's retry loads, followed through the loads of its web view: the page asked for, the
// one shown, the one that failed, and what the web process was showing when it ended.
#pragma once

#include <optional>

#include "base/Url.h"
#include "site/Site.h"

namespace ostrel {

class LoadTracker {
public:
    explicit LoadTracker(Site site) : site_(std::move(site)) {}

    // The site page that a retry loads.
    const std::optional<Url>& retry() const { return retry_; }

    // The window asked for `url` (a site page).
    void opened(const Url& url) { retry_ = url; }
    // The web view names `current`; while a failure is shown the address that failed stays the one to
    // retry, even though the web view has gone back to the last committed page.
    void shown(const std::optional<Url>& current, bool failureShown);
    void started() { finished_ = false; }
    // The load ended with the web view showing `current`.
    void finished(const std::optional<Url>& current);
    void failed(const std::optional<Url>& failing);
    // The web process ended. WebKit itself ends the web process of a page that redirects into the file
    // system (in any frame), before any decision is asked. The retry reopens the page only when its process
    // ended after it had loaded, for the first time; a load under way, or the same page again, is left for
    // the last page that loaded, or the discover page.
    void terminated();

private:
    Site site_;
    std::optional<Url> retry_;
    // The last site page that loaded completely, and whether the load since then has.
    std::optional<Url> loaded_;
    bool finished_ = true;
    // The address that was loading or shown when the web process last ended.
    std::optional<Url> ended_;
};

} // namespace ostrel
