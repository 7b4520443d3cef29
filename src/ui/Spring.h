// A spring described the way the design states it (response and damping fraction), converted into the
// physical parameters of an AdwSpringAnimation.
#pragma once

#include <numbers>

namespace ostrel {

struct Spring {
    double response;        // seconds for one undamped oscillation
    double dampingFraction; // 1 is critically damped

    static constexpr double mass = 1;
    // With unit mass the damping ratio is the damping fraction itself.
    constexpr double dampingRatio() const { return dampingFraction; }
    constexpr double stiffness() const {
        const double angular = 2 * std::numbers::pi / response;
        return angular * angular;
    }
};

// The springs of the window: the docked sidebar, the drawer, the panel layer, the selection pill and the
// release of a pressed button.
namespace springs {
inline constexpr Spring sidebar{0.32, 0.96};
inline constexpr Spring drawer{0.29, 0.94};
inline constexpr Spring panel{0.23, 0.92};
inline constexpr Spring selection{0.26, 0.94};
inline constexpr Spring release{0.24, 0.87};
} // namespace springs

} // namespace ostrel
