/*
 * Puts a method into the page's draft by running a script there, and tries again while the page is
 * not ready. Construction makes the first attempt at once; an attempt either ends the task or
 * passes to `wait`, whose timer calls `attempt` again until the tries are used up. An attempt that
 * finds the session gone or closed, its generation changed or a panel open ends without a notice.
 * The callbacks reach the shared State through weak pointers, so they do not keep it alive once
 * the object is destroyed.
 */
#include "session/MethodInsertion.h"

#include "session/Workspace.h"
#include "site/Destination.h"

namespace ostrel {
namespace {

// The bare names are the keys handed to `evaluate`. A page that has not defined the function yet,
// or whose function returns null or undefined, answers 'waiting', which leads to another try.
constexpr const char* insertScript = "if (location.origin !== originURL) return 'changed';\n"
                                     "return window.vemoMethodInsert?.(bound,goal,label,link) ?? 'waiting';";

} // namespace

struct MethodInsertion::State {
    std::weak_ptr<Workspace> session;
    Method method;
    std::int64_t generation = 0;
    std::shared_ptr<Scheduler> scheduler;
    int made = 0;
    bool ended = false;
    std::unique_ptr<Scheduler::Task> sleep;

    // The session while this task may still act on it.
    std::shared_ptr<Workspace> live() const {
        auto self = session.lock();
        if (!self || ended || self->closed() || self->generation() != generation) {
            return nullptr;
        }
        return self;
    }
};

MethodInsertion::MethodInsertion(std::weak_ptr<Workspace> session, Method method, std::int64_t generation,
                                 std::shared_ptr<Scheduler> scheduler)
    : state_(std::make_shared<State>()) {
    state_->session = std::move(session);
    state_->method = std::move(method);
    state_->generation = generation;
    state_->scheduler = std::move(scheduler);
    attempt(state_);
}

MethodInsertion::~MethodInsertion() {
    // A callback now running may hold the state through its own lock; the flag makes `live` refuse
    // it any further work.
    state_->ended = true;
    state_->sleep.reset();
}

bool MethodInsertion::running() const {
    return !state_->ended;
}

std::optional<std::string> MethodInsertion::notice(const WebEngine::Evaluation& answer) {
    // An answer without text becomes the empty word and, like 'changed' or an unknown word, gets
    // the last sentence instead of another try.
    std::string word = answer && *answer ? **answer : std::string();
    if (word == "waiting") {
        return std::nullopt;
    }
    if (word == "ready") {
        return "方法已放入草稿，确认后再发送";
    }
    if (word == "exists") {
        return "草稿中已包含这个方法";
    }
    if (word == "conflict") {
        return "已保留草稿。请先删除上一条方法和链接，再选择新方法";
    }
    if (word == "limit") {
        return "草稿空间不足，请精简内容再试";
    }
    if (word == "busy") {
        return "当前对话正在输入或生成，请稍后再试";
    }
    return "对话已变化，请重新选择方法";
}

void MethodInsertion::attempt(const std::shared_ptr<State>& state) {
    auto session = state->live();
    if (!session || session->panel()) {
        state->ended = true;
        return;
    }
    // Counted before the page is looked at, so tries that find it still loading use up the limit
    // too.
    ++state->made;
    auto page = session->web().page();
    bool chat = page && session->site().owns(*page) && Destination::selected(page->path()) == Destination::ai;
    if (!chat || session->web().isLoading() || session->failure()) {
        wait(state);
        return;
    }
    const Method& method = state->method;
    session->web().evaluate(insertScript,
                            {{"originURL", session->site().serializedOrigin()},
                             {"bound", method.bound},
                             {"goal", method.goal},
                             {"label", method.label},
                             {"link", method.link}},
                            WebEngine::World::desktop,
                            [weak = std::weak_ptr<State>(state)](WebEngine::Evaluation answer) {
                                auto state = weak.lock();
                                if (!state) {
                                    return;
                                }
                                // The answer comes later, when the session may have closed or
                                // moved on, so it is checked again before the notice.
                                auto session = state->live();
                                if (!session) {
                                    state->ended = true;
                                    return;
                                }
                                auto text = notice(answer);
                                if (!text) {
                                    wait(state);
                                    return;
                                }
                                // Set before the notice, so that `running` is already false for
                                // whatever the notice sets off.
                                state->ended = true;
                                session->notify(*text);
                            });
}

void MethodInsertion::wait(const std::shared_ptr<State>& state) {
    // With no scheduler there is no second try, and the task ends without a notice.
    if (!state->scheduler) {
        state->ended = true;
        return;
    }
    // Weak because the state owns this task: a strong pointer could keep the state alive through
    // its own timer.
    state->sleep = state->scheduler->after(interval, [weak = std::weak_ptr<State>(state)] {
        auto state = weak.lock();
        if (!state || state->ended) {
            return;
        }
        // Checked after the pause: were `attempts` 3, the third try would still get a full
        // interval before the task gives up.
        if (state->made >= attempts) {
            state->ended = true;
            if (auto session = state->session.lock(); session && !session->closed()) {
                session->notify(gaveUp);
            }
            return;
        }
        attempt(state);
    });
}

} // namespace ostrel
