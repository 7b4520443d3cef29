// Ends an observation when destroyed; safe to outlive what it observes.
#pragma once

#include <functional>
#include <utility>

namespace ostrel {

// Holds one cancel callback and runs it at most once, on reset() or destruction; moving passes
// that duty on.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    // A moved-from std::function has an unspecified value, so the source is emptied explicitly.
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            // Overwriting without this would drop the old callback uncalled.
            reset();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    void reset() {
        // Emptied before the call, so a reentrant reset() finds nothing to run.
        if (auto cancel = std::exchange(cancel_, nullptr)) {
            cancel();
        }
    }

private:
    std::function<void()> cancel_;
};

} // namespace ostrel
