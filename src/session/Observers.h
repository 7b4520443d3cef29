// The one observer helper of the models: views subscribe, models notify on every assignment.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>

namespace ostrel {

template <class... Args> class Observers {
    using Table = std::map<int, std::function<void(Args...)>>;

public:
    // Removes its observer when destroyed; outliving the model is harmless.
    class Subscription {
    public:
        Subscription() = default;
        Subscription(std::weak_ptr<Table> table, int id) : table_(std::move(table)), id_(id) {}
        Subscription(Subscription&& other) noexcept : table_(std::move(other.table_)), id_(other.id_) {
            other.table_.reset();
        }
        Subscription& operator=(Subscription&& other) noexcept {
            if (this != &other) {
                reset();
                table_ = std::move(other.table_);
                id_ = other.id_;
                other.table_.reset();
            }
            return *this;
        }
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { reset(); }

        void reset() {
            if (auto table = table_.lock()) {
                table->erase(id_);
            }
            table_.reset();
        }

    private:
        std::weak_ptr<Table> table_;
        int id_ = 0;
    };

    [[nodiscard]] Subscription subscribe(std::function<void(Args...)> observer) {
        int id = next_++;
        table_->emplace(id, std::move(observer));
        return Subscription(table_, id);
    }

    void notify(Args... args) const {
        // A copy, so that an observer may subscribe or unsubscribe while being notified.
        Table current = *table_;
        for (auto& [id, observer] : current) {
            if (table_->contains(id)) {
                observer(args...);
            }
        }
    }

private:
    std::shared_ptr<Table> table_ = std::make_shared<Table>();
    int next_ = 1;
};

} // namespace ostrel
