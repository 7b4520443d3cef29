// The one observer helper of the models: views subscribe, models notify on every change.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/Subscription.h"

namespace ostrel {

// Observers run on the owner's thread, synchronously, in the order they subscribed. An observer may
// subscribe or unsubscribe others while it runs; one removed during a notification is not called again.
template <class... Args> class Observers {
public:
    using Observer = std::function<void(Args...)>;
    using Subscription = ostrel::Subscription;

    Observers() = default;
    Observers(const Observers&) = delete;
    Observers& operator=(const Observers&) = delete;

    [[nodiscard]] Subscription subscribe(Observer observer) const {
        const auto id = nextId_++;
        entries_->emplace_back(id, std::make_shared<Observer>(std::move(observer)));
        return Subscription([weak = std::weak_ptr(entries_), id] {
            if (auto entries = weak.lock()) {
                std::erase_if(*entries, [id](const auto& entry) { return entry.first == id; });
            }
        });
    }

    void notify(Args... args) const {
        const auto snapshot = *entries_;
        for (const auto& [id, observer] : snapshot) {
            if (contains(id)) {
                (*observer)(args...);
            }
        }
    }

    bool empty() const { return entries_->empty(); }

private:
    using Entries = std::vector<std::pair<std::uint64_t, std::shared_ptr<Observer>>>;

    bool contains(std::uint64_t id) const {
        for (const auto& entry : *entries_) {
            if (entry.first == id) {
                return true;
            }
        }
        return false;
    }

    std::shared_ptr<Entries> entries_ = std::make_shared<Entries>();
    mutable std::uint64_t nextId_ = 0;
};

} // namespace ostrel
