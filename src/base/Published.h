// A model value that tells its observers when it changes, for views that redraw from a model.
#pragma once

#include <concepts>
#include <functional>
#include <utility>

#include "base/Observers.h"

namespace ostrel {

// Assigning an equal value notifies nobody; observers behave as Observers says (one ended during a
// notification is not called any more, one added then hears from the next change on). Only the model
// that owns the value assigns it; views hold it as `const Published&` and observe.
template <std::equality_comparable T> class Published {
public:
    using Observer = std::function<void(const T&)>;

    Published() = default;
    explicit Published(T value) : value_(std::move(value)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return value_; }
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }

    // Answers whether the value changed (and the observers were told).
    bool set(T value) {
        if (value == value_) {
            return false;
        }
        value_ = std::move(value);
        observers_.notify(value_);
        return true;
    }

    // Hears every later change.
    [[nodiscard]] Subscription observe(Observer observer) const {
        return observers_.subscribe(std::move(observer));
    }

    // Hears the current value at once, then every later change: what a view does when it starts showing.
    [[nodiscard]] Subscription watch(Observer observer) const {
        observer(value_);
        return observers_.subscribe(std::move(observer));
    }

private:
    T value_{};
    Observers<const T&> observers_;
};

} // namespace ostrel
