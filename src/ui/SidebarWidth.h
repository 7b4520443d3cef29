// The docked sidebar's width: the stored value shared by every window, the width a window of a given size
// shows, and the changes the width handle makes by dragging, double-clicking and the arrow keys.
#pragma once

#include <optional>

namespace ostrel {

class SidebarWidth {
public:
    static constexpr double minimum = 192;
    static constexpr double maximum = 270;
    static constexpr double standard = 210;
    static constexpr double step = 12;
    // What a window keeps for its title strip and page beside the sidebar.
    static constexpr double pageReserve = 798;

    // The width shown in a window `windowWidth` wide for the stored width.
    static double shown(double stored, double windowWidth);
    // The largest width a drag may reach in a window `windowWidth` wide.
    static double dragMaximum(double windowWidth);
    // The stored width after stepping it by `steps` times 12 (an assistive action or an arrow key). The
    // window's own cap does not apply here; the shown width still follows it.
    static double stepped(double stored, int steps);

    // One drag of the handle. Each change answers the width to store; the anchor is the width shown when
    // the drag began, so the handle follows the pointer even after the window's cap clamped the width.
    double dragChanged(double stored, double translation, double windowWidth);
    void dragEnded() { anchor_.reset(); }
    bool dragging() const { return anchor_.has_value(); }

private:
    std::optional<double> anchor_;
};

} // namespace ostrel
