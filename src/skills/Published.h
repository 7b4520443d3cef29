// A model property that tells its observers about every assignment, for views that redraw from a model.
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/Subscription.h"

namespace ostrel {

// Observers run on the owner's thread, synchronously, in the order they subscribed; an observer may
// subscribe or unsubscribe others while it runs: one ended then is not called any more, one added then
// hears from the next assignment on. Every assignment notifies, equal values included.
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
        // A copy of the list, so that observers may change it while they are notified. An entry ended
        // meanwhile is skipped: its observer may capture an object that went with its subscription.
        auto observers = *observers_;
        for (const auto& entry : observers)
            if (entry->active)
                entry->observer(value_);
    }

    [[nodiscard]] Subscription observe(Observer observer) const {
        auto entry = std::make_shared<Entry>(std::move(observer));
        observers_->push_back(entry);
        return Subscription([weak = std::weak_ptr(observers_), entry = std::weak_ptr(entry)] {
            const auto ended = entry.lock();
            if (!ended)
                return;
            ended->active = false;
            if (auto list = weak.lock())
                std::erase(*list, ended);
        });
    }

private:
    // Shared with a notification's copy of the list, which keeps a running observer alive even when it
    // ends its own subscription.
    struct Entry {
        explicit Entry(Observer function) : observer(std::move(function)) {}
        Observer observer;
        bool active = true;
    };
    using List = std::vector<std::shared_ptr<Entry>>;

    T value_{};
    mutable std::shared_ptr<List> observers_ = std::make_shared<List>();
};

} // namespace ostrel
