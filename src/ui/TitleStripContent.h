// What the title strip shows for a state of its session: the centre item, reload or stop, the operations
// entry, the reset zoom entry and the skill button's text.
#pragma once

#include <optional>
#include <string>

#include "base/Url.h"
#include "site/Site.h"

namespace ostrel {

struct TitleStripContent {
    // The host of a foreign page, shown with a lock instead of the quick-go pill; none shows the pill (no
    // page yet, a site page, or a foreign page without host such as a data: page).
    static std::optional<std::string> foreignHost(const Site& site, const std::optional<Url>& url);
    // Stop replaces reload only while a page loads after the first one finished: during the very first
    // load a click still reloads.
    static bool showsStop(bool loading, bool ready) { return loading && ready; }
    // The entry into the operations console, for users who may see it, except on the console itself.
    static bool showsOperationsEntry(bool allowed, const std::optional<Url>& url);
    // "恢复实际大小  ·  当前 125%": the zoom as a whole percentage.
    static std::string resetZoomTitle(double zoom);
    // A narrow window shows the skill finder button as its symbol alone.
    static bool showsSkillText(bool compact) { return !compact; }
    // The unread badge of the messages row (and the rail's dot): any text but "0" and the empty one.
    static bool showsUnread(const std::string& unread) { return !unread.empty() && unread != "0"; }
};

} // namespace ostrel
