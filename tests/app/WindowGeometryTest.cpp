// The size of a new window from the screen's work area.
#include <gtest/gtest.h>

#include "app/OstrelApp.h"

namespace ostrel {
namespace {

// The first pair is the work area less 32 in width and 26 in height, at most 1360x860: 1280x800
// gives 1248x774, while 1920x1080 would give 1888x1054 and is capped. The second is 900x640, cut
// to a smaller area.
TEST(WindowGeometry, FollowsTheWorkAreaWithinItsCaps) {
    struct Row {
        std::optional<OstrelApp::Size> area;
        OstrelApp::Geometry expected;
    };
    const Row rows[] = {
        {OstrelApp::Size{1280, 800}, {{1248, 774}, {900, 640}}},
        {OstrelApp::Size{1920, 1080}, {{1360, 860}, {900, 640}}},
        {OstrelApp::Size{800, 600}, {{768, 574}, {800, 600}}},
        {std::nullopt, {{1360, 860}, {900, 640}}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(OstrelApp::geometry(row.area), row.expected)
            << (row.area ? std::to_string(row.area->width) + "x" + std::to_string(row.area->height)
                         : "no screen");
    }
}

} // namespace
} // namespace ostrel
