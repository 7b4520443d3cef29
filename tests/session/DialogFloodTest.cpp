// Pages that open dialog after dialog: the offer to block them, and what blocking does.
#include <gtest/gtest.h>

#include "Doubles.h"

namespace ostrel::testing {
namespace {

using namespace std::chrono_literals;

// Shows a site page first, so the dialogs have a page to be counted against.
struct Flood {
    Flood() { harness.engine->show("https://ostrel.example/community/ai"); }

    // Opens one alert; answers whether it was answered at once, without a dialog.
    bool alert() {
        bool answered = false;
        std::size_t before = harness.window->dialogs.size();
        harness.delegate().dialog({WebEngine::DialogKind::alert, "x", ""},
                                  [&](std::optional<std::string>) { answered = true; });
        // Both halves are needed: a blocked alert is answered and also leaves the number of
        // dialogs unchanged.
        return answered && harness.window->dialogs.size() == before;
    }
    // Looks at the newest dialog, so at least one must have been opened before.
    bool offersBlock() const { return static_cast<bool>(harness.window->dialogs.back().block); }

    Harness harness;
};

// The alerts come at 0, 4 and 9 seconds, and the third brings the offer. At 19 seconds the first
// two are more than ten seconds old, so the offer is gone.
TEST(DialogFlood, ThirdDialogWithinTenSecondsOffersToBlockThePage) {
    Flood flood;
    EXPECT_FALSE(flood.alert());
    EXPECT_FALSE(flood.offersBlock());
    flood.harness.scheduler->advance(4s);
    EXPECT_FALSE(flood.alert());
    EXPECT_FALSE(flood.offersBlock());
    flood.harness.scheduler->advance(5s);
    EXPECT_FALSE(flood.alert());
    EXPECT_TRUE(flood.offersBlock());
    // Dialogs ten seconds apart are no flood.
    flood.harness.scheduler->advance(10s);
    EXPECT_FALSE(flood.alert());
    EXPECT_FALSE(flood.offersBlock());
}

TEST(DialogFlood, BlockedPageIsDismissedUntilTheNextNavigation) {
    Flood flood;
    flood.alert();
    flood.alert();
    flood.alert();
    ASSERT_TRUE(flood.offersBlock());
    flood.harness.window->dialogs.back().block();
    EXPECT_TRUE(flood.alert());
    // Time alone does not lift the block; only the committed() below does.
    flood.harness.scheduler->advance(60s);
    EXPECT_TRUE(flood.alert());
    flood.harness.delegate().committed();
    EXPECT_FALSE(flood.alert());
    EXPECT_FALSE(flood.offersBlock());
}

TEST(DialogFlood, LateBlockDoesNotReachTheNextPage) {
    Flood flood;
    flood.alert();
    flood.alert();
    flood.alert();
    // Kept beyond the navigation, like a dialog still open when the page changes. Calling it then
    // must not silence the new page.
    auto block = flood.harness.window->dialogs.back().block;
    flood.harness.delegate().committed();
    block();
    EXPECT_FALSE(flood.alert());
}

} // namespace
} // namespace ostrel::testing
