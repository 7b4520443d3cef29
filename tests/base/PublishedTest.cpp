/*
 * Exercises an observable value: observers are registered on it, values are set, and a vector or
 * counter records what reached them. Registration hands back a subscription object, and the
 * observer stays attached for as long as that object lives and has not been reset. The later tests
 * change the set of observers from inside a notification, where the order of subscribing decides
 * who is still called.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Published.h"

namespace ostrel {
namespace {

TEST(Published, NotifiesOnlyWhenTheValueChanges) {
    Published<std::string> text("a");
    std::vector<std::string> seen;
    const auto subscription = text.observe([&](const std::string& value) { seen.push_back(value); });
    EXPECT_FALSE(text.set("a"));
    EXPECT_TRUE(text.set("b"));
    EXPECT_FALSE(text.set("b"));
    EXPECT_TRUE(text.set("a"));
    // The initial "a" is missing because observe reports later changes only; the two sets that
    // returned false left no entry either.
    EXPECT_EQ(seen, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(*text, "a");
}

TEST(Published, AWatcherHearsTheCurrentValueAndThenEachChange) {
    Published<int> number(7);
    std::vector<int> seen;
    const auto subscription = number.watch([&](int value) { seen.push_back(value); });
    number.set(7);
    number.set(8);
    EXPECT_EQ(seen, (std::vector<int>{7, 8}));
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
    // Declared ahead of the first observer because that lambda captures it by reference and resets
    // it.
    Subscription second;
    const auto first = number.observe([&](int value) {
        seen.push_back(value);
        second.reset();
    });
    second = number.observe([&](int value) { seen.push_back(-value); });
    number.set(1); // the second ended before its turn came
    number.set(2);
    // The second observer would have recorded -1 and -2, so their absence shows that it was
    // dropped even from the notification already under way.
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(Published, AnObserverIsNeverCalledOnceItsOwnerIsGone) {
    // A view that rebuilds a pane on a change destroys the pane's own observation of the same property.
    struct Pane {
        explicit Pane(const Published<int>& number, std::vector<int>& seen)
            : alive(std::make_shared<bool>(true)), subscription(number.observe([this, &seen](int value) {
                  EXPECT_TRUE(*alive);
                  seen.push_back(value);
              })) {}
        ~Pane() { *alive = false; }
        std::shared_ptr<bool> alive;
        Subscription subscription;
    };
    Published<int> number;
    std::vector<int> seen;
    std::unique_ptr<Pane> pane;
    // Subscribed before any pane exists, so its turn comes first and the pane is destroyed before
    // its own observer would be reached.
    const auto rebuild = number.observe([&](int) { pane.reset(); });
    pane = std::make_unique<Pane>(number, seen);
    number.set(1);
    EXPECT_TRUE(seen.empty());
    pane = std::make_unique<Pane>(number, seen); // subscribed during no notification: sees the next one
    number.set(2);
    EXPECT_TRUE(seen.empty());
}

TEST(Published, AnObserverSubscribedDuringANotificationWaitsForTheNext) {
    Published<int> number;
    std::vector<int> seen;
    Subscription late;
    const auto first = number.observe([&](int value) {
        seen.push_back(value);
        // Without this guard the set to 2 would subscribe again and replace the observer under
        // test.
        if (value == 1)
            late = number.observe([&](int later) { seen.push_back(-later); });
    });
    number.set(1);
    number.set(2);
    // Setting 1 records 1 alone, as the late observer joined midway; setting 2 records 2 from the
    // first observer and then -2 from the late one.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, -2}));
}

TEST(Published, ASubscriptionMayOutliveItsProperty) {
    Subscription subscription;
    {
        Published<int> number;
        subscription = number.observe([](int) {});
    }
    // The property is already destroyed here, so ending the subscription must not depend on it
    // still existing.
    subscription.reset();
}

} // namespace
} // namespace ostrel
