#include "ui/TitleStripContent.h"

#include <cmath>

#include "site/Destination.h"

namespace ostrel {
namespace {

// Zoom values are multiples of 0.1 made by rounding, so a tenth of a step separates them safely from the
// limits that floating point arithmetic might miss by an ulp.
constexpr double zoomTolerance = 0.01;

} // namespace

std::optional<std::string> TitleStripContent::foreignHost(const Site& site, const std::optional<Url>& url) {
    if (!url || site.owns(*url) || !url->host() || url->host()->empty()) {
        return std::nullopt;
    }
    return *url->host();
}

bool TitleStripContent::showsOperationsEntry(bool allowed, const std::optional<Url>& url) {
    return allowed && (!url || url->path() != Destination::operations.path);
}

bool TitleStripContent::canZoomIn(double zoom) {
    return zoom < 2.0 - zoomTolerance;
}

bool TitleStripContent::canZoomOut(double zoom) {
    return zoom > 0.8 + zoomTolerance;
}

std::string TitleStripContent::resetZoomTitle(double zoom) {
    return "恢复实际大小  ·  当前 " + std::to_string(static_cast<long>(std::lround(zoom * 100))) + "%";
}

} // namespace ostrel
