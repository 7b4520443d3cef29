// The native chrome around the page: the open panel, the sidebar and its drawer, the operations entry and
// the page zoom.
#pragma once

#include <optional>

#include "base/Published.h"
#include "session/Panel.h"

namespace ostrel {

struct ChromeState {
    static constexpr double minimumZoom = 0.8;
    static constexpr double maximumZoom = 2.0;
    static constexpr double zoomStep = 0.1;

    Published<std::optional<Panel>> panel;
    // The docked sidebar, as the stored preference says.
    Published<bool> sidebar{true};
    // The sidebar shown as a drawer over the page (narrow windows and operations pages).
    Published<bool> narrowSidebar;
    Published<bool> showsOperationsEntry;
    Published<double> zoom{1.0};
};

} // namespace ostrel
