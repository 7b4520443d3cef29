/*
 * Each delayed call is a one-shot GLib timeout owned by the returned task, so destroying the task
 * before it fires cancels the work.
 */
#include "webkit/MainLoopScheduler.h"

#include <glib.h>

namespace ostrel {
namespace {

class TimeoutTask final : public Scheduler::Task {
public:
    TimeoutTask(std::chrono::milliseconds delay, std::function<void()> work) : work_(std::move(work)) {
        source_ = g_timeout_add(static_cast<guint>(delay.count()), &TimeoutTask::fire, this);
    }
    ~TimeoutTask() override {
        if (source_ != 0) {
            g_source_remove(source_);
        }
    }
    TimeoutTask(const TimeoutTask&) = delete;
    TimeoutTask& operator=(const TimeoutTask&) = delete;

private:
    static gboolean fire(gpointer data) {
        auto* task = static_cast<TimeoutTask*>(data);
        // GLib drops the source once this callback returns, so the id is cleared first; otherwise
        // the destructor would later remove an id that no longer exists.
        task->source_ = 0;
        // The work may destroy this task (by replacing its owner's handle), so it runs from a copy.
        auto work = std::move(task->work_);
        work();
        return G_SOURCE_REMOVE;
    }

    std::function<void()> work_;
    guint source_ = 0;
};

} // namespace

std::unique_ptr<Scheduler::Task> MainLoopScheduler::after(std::chrono::milliseconds delay,
                                                          std::function<void()> work) {
    return std::make_unique<TimeoutTask>(delay, std::move(work));
}

std::chrono::milliseconds MainLoopScheduler::elapsed() const {
    // Microseconds are cut to whole milliseconds, 1999 giving 1; changes to the wall clock don't
    // affect the result.
    return std::chrono::milliseconds(g_get_monotonic_time() / 1000);
}

} // namespace ostrel
