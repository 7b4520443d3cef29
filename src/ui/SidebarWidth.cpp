#include "ui/SidebarWidth.h"

#include <algorithm>

namespace ostrel {

double SidebarWidth::shown(double stored, double windowWidth) {
    return std::min(stored, windowWidth - pageReserve);
}

double SidebarWidth::dragMaximum(double windowWidth) {
    return std::min(maximum, windowWidth - pageReserve);
}

double SidebarWidth::stepped(double stored, int steps) {
    return std::clamp(stored + steps * step, minimum, maximum);
}

double SidebarWidth::dragChanged(double stored, double translation, double windowWidth) {
    if (!anchor_) {
        anchor_ = shown(stored, windowWidth);
    }
    // Not std::clamp: in a window too small for the minimum the maximum falls below it, and the minimum
    // wins, as the docked column never gets narrower than 192.
    return std::max(minimum, std::min(*anchor_ + translation, dragMaximum(windowWidth)));
}

} // namespace ostrel
