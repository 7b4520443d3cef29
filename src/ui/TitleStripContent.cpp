/*
 * Derives what the title strip shows from its arguments alone, with no state kept between calls.
 */
#include "ui/TitleStripContent.h"

#include <cmath>

#include "site/Destination.h"

namespace ostrel {

std::optional<std::string> TitleStripContent::foreignHost(const Site& site, const std::optional<Url>& url) {
    if (!url || site.owns(*url) || !url->host() || url->host()->empty()) {
        return std::nullopt;
    }
    return *url->host();
}

bool TitleStripContent::showsOperationsEntry(bool allowed, const std::optional<Url>& url) {
    return allowed && (!url || url->path() != Destination::operations.path);
}

std::string TitleStripContent::resetZoomTitle(double zoom) {
    // Rounding matters: 1.15 * 100 falls just under 115 in binary, so truncation would show 114%.
    return "恢复实际大小  ·  当前 " + std::to_string(static_cast<long>(std::lround(zoom * 100))) + "%";
}

} // namespace ostrel
