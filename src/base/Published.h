// A model property that tells its observers about every assignment, for views that redraw from a model.
#pragma once

#include <functional>
#include <utility>

#include "base/Observers.h"

namespace ostrel {

// Every assignment notifies, equal values included; observers behave as Observers says (one ended during
// a notification is not called any more, one added then hears from the next assignment on).
template <class T> class Published {
public:
    using Observer = std::function<void(const T&)>;

    Published() = default;
    explicit Published(T value) : value_(std::move(value)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return value_; }
    const T& operator*() const { return value_; }
    const T* operator->() const { return &value_; }

    void set(T value) {
        value_ = std::move(value);
        observers_.notify(value_);
    }

    [[nodiscard]] Subscription observe(Observer observer) const {
        return observers_.subscribe(std::move(observer));
    }

private:
    T value_{};
    Observers<const T&> observers_;
};

} // namespace ostrel
