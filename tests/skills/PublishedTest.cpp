/*
 * Exercises Published as an observable value: set() calls the current observers before it returns,
 * and an observer lasts as long as the Subscription that observe() handed out.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "skills/Published.h"

namespace ostrel {
namespace {

TEST(Published, NotifiesEveryAssignmentIncludingAnEqualValue) {
    Published<std::string> text("a");
    std::vector<std::string> seen;
    const auto subscription = text.observe([&](const std::string& value) { seen.push_back(value); });
    text.set("b");
    text.set("b");
    EXPECT_EQ(seen, (std::vector<std::string>{"b", "b"}));
    EXPECT_EQ(*text, "b");
}

TEST(Published, StopsNotifyingWhenTheSubscriptionEnds) {
    Published<int> number;
    int calls = 0;
    {
        const auto subscription = number.observe([&](int) { ++calls; });
        number.set(1);
    }
    number.set(2);
    EXPECT_EQ(calls, 1);
}

TEST(Published, AnObserverMayEndAnotherDuringNotification) {
    Published<int> number;
    std::vector<int> seen;
    Subscription second;
    const auto first = number.observe([&](int value) {
        seen.push_back(value);
        second.reset();
    });
    second = number.observe([&](int value) { seen.push_back(-value); });
    number.set(1); // both were subscribed when the assignment began
    number.set(2);
    // set(1) records 1, ends the second subscription and still reaches it with -1; set(2) finds
    // the first observer alone.
    EXPECT_EQ(seen, (std::vector<int>{1, -1, 2}));
}

// The subscription is reset after its Published is gone, so ending one must not rely on the
// property still being there.
TEST(Published, ASubscriptionMayOutliveItsProperty) {
    Subscription subscription;
    {
        Published<int> number;
        subscription = number.observe([](int) {});
    }
    subscription.reset();
}

} // namespace
} // namespace ostrel
