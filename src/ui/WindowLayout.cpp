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

} // namespace ostrel
