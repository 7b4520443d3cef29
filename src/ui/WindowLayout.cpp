/*
 * Computes the layout flags in order of dependence, since rail and narrow decide docked and
 * overlay, and overlay decides drawer.
 */
#include "ui/WindowLayout.h"

namespace ostrel {

WindowLayout WindowLayout::of(const Facts& facts) {
    WindowLayout layout;
    layout.narrow = narrowAt(facts.width);
    layout.small = facts.height < shortBelow;
    layout.rail = facts.operations && !facts.density.empty();
    layout.docked = !layout.rail && !layout.narrow && facts.sidebar;
    layout.overlay = layout.rail || layout.narrow;
    layout.drawer = layout.overlay && facts.narrowSidebar;
    return layout;
}

WindowLayout::Column WindowLayout::column() const {
    if (rail) {
        return Column::rail;
    }
    return docked ? Column::sidebar : Column::none;
}

WindowLayout::CardPlace WindowLayout::cardPlace(bool skills, double height, double strip) {
    const double top = strip + cardGap;
    if (!skills) {
        return {.top = top, .bottom = cardBottom, .anchored = false};
    }
    // With a strip of 50 the lower limit is 58: a height of 900 gives a top of 150, while 700
    // would give 50 and is held at 58.
    return {.top = std::max(top, (height - skillsCardHeight) / 2), .bottom = cardBottom, .anchored = true};
}

} // namespace ostrel
