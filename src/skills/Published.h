// A model property that tells its observers about every assignment, for views that redraw from a model.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ostrel {

// Ends an observation when destroyed; safe to outlive the property it observes.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : cancel_(std::exchange(other.cancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            reset();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }

    void reset() {
        if (auto cancel = std::exchange(cancel_, nullptr))
            cancel();
    }

private:
    std::function<void()> cancel_;
};

// Observers run on the owner's thread, synchronously, in the order they subscribed; an observer may
// subscribe or unsubscribe others while it runs. Every assignment notifies, equal values included.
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
        // A copy of the list, so that observers may change it while they are notified.
        auto observers = *observers_;
        for (const auto& entry : observers)
            entry.second(value_);
    }

    [[nodiscard]] Subscription observe(Observer observer) const {
        const auto id = nextId_++;
        observers_->emplace_back(id, std::move(observer));
        return Subscription([weak = std::weak_ptr(observers_), id] {
            if (auto list = weak.lock())
                std::erase_if(*list, [id](const auto& entry) { return entry.first == id; });
        });
    }

private:
    using List = std::vector<std::pair<std::uint64_t, Observer>>;

    T value_{};
    mutable std::shared_ptr<List> observers_ = std::make_shared<List>();
    mutable std::uint64_t nextId_ = 0;
};

} // namespace ostrel
