// A bounded group of child tasks owned by one parent: at most `width` children run at once, each on its
// own std::jthread; the parent alone consumes their results, one at a time, in the order they finish.
// Cancelling the parent's token, calling cancel() or destroying the group stops every child; the
// destructor waits for them all.
#pragma once

#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "base/Failure.h"

namespace ostrel {

template <class T> class TaskGroup {
public:
    using Work = std::function<Result<T>(std::stop_token)>;
    // What a child's failure (other than a cancellation) does to its siblings.
    enum class OnFailure { keepGoing, cancelRest };

    TaskGroup(std::size_t width, std::stop_token parent, OnFailure onFailure = OnFailure::keepGoing)
        : width_(width), onFailure_(onFailure), parentLink_(std::move(parent), Forward{&source_}) {
        assert(width_ > 0);
    }

    ~TaskGroup() {
        source_.request_stop();
        for (auto& thread : threads_) {
            thread.join();
        }
    }

    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Queues a child; it starts at once when fewer than `width` run, else when a running one finishes.
    // A child added or reached after cancellation does not run: its result is Failure::cancelled().
    void add(Work work) {
        std::lock_guard lock(mutex_);
        ++outstanding_;
        if (source_.stop_requested()) {
            finished_.push_back(fail(Failure::cancelled()));
            finishedChanged_.notify_all();
            return;
        }
        pending_.push_back(std::move(work));
        if (running_ < width_) {
            ++running_;
            threads_.emplace_back([this] { runChildren(); });
        }
    }

    // The next result in completion order, waiting for it; none when every added child was consumed.
    std::optional<Result<T>> next() {
        std::unique_lock lock(mutex_);
        if (outstanding_ == 0) {
            return std::nullopt;
        }
        finishedChanged_.wait(lock, [this] { return !finished_.empty(); });
        Result<T> result = std::move(finished_.front());
        finished_.pop_front();
        --outstanding_;
        lock.unlock();
        // The worker that queued this failure stops the siblings too, but maybe not yet: the parent that
        // holds the failure must already see the group cancelled.
        if (stopsSiblings(result)) {
            source_.request_stop();
        }
        return result;
    }

    // Stops the running children and keeps the queued ones from starting.
    void cancel() { source_.request_stop(); }
    bool cancelled() const { return source_.stop_requested(); }

private:
    struct Forward {
        std::stop_source* source; // unowned: the group's own source, which outlives this link
        void operator()() const { source->request_stop(); }
    };

    bool stopsSiblings(const Result<T>& result) const {
        return !result && !result.error().isCancelled() && onFailure_ == OnFailure::cancelRest;
    }

    // One worker: runs queued children until none is left.
    void runChildren() {
        for (;;) {
            Work work;
            {
                std::lock_guard lock(mutex_);
                if (pending_.empty()) {
                    --running_;
                    return;
                }
                work = std::move(pending_.front());
                pending_.pop_front();
            }
            std::stop_token stop = source_.get_token();
            Result<T> result = stop.stop_requested() ? fail(Failure::cancelled()) : work(stop);
            const bool stops = stopsSiblings(result);
            {
                std::lock_guard lock(mutex_);
                finished_.push_back(std::move(result));
                finishedChanged_.notify_all();
            }
            if (stops) {
                // After the failure is queued, so that the parent sees it before the cancellations it
                // causes, and before this worker takes another child.
                source_.request_stop();
            }
        }
    }

    const std::size_t width_;
    const OnFailure onFailure_;
    std::stop_source source_;
    std::stop_callback<Forward> parentLink_;

    std::mutex mutex_;
    std::condition_variable finishedChanged_;
    std::deque<Work> pending_;
    std::deque<Result<T>> finished_;
    std::size_t outstanding_ = 0;       // added and not yet returned by next()
    std::size_t running_ = 0;           // workers alive
    std::vector<std::jthread> threads_; // touched by the parent only
};

} // namespace ostrel
