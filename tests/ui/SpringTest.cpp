#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "ui/Spring.h"

namespace ostrel {
namespace {

TEST(Spring, ResponseAndDampingFractionBecomeUnitMassParameters) {
    constexpr Spring sidebar = springs::sidebar;
    EXPECT_EQ(Spring::mass, 1);
    EXPECT_EQ(sidebar.dampingRatio(), 0.96);
    EXPECT_NEAR(sidebar.stiffness(), std::pow(2 * std::numbers::pi / 0.32, 2), 1e-9);
    // One undamped period of a unit mass on that stiffness is the response.
    EXPECT_NEAR(2 * std::numbers::pi / std::sqrt(springs::release.stiffness()), 0.24, 1e-12);
    EXPECT_NEAR(springs::panel.stiffness(), 746.3, 0.1);
}

} // namespace
} // namespace ostrel
