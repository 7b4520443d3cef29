// The insertion task of the method hand-off: it waits for the window's chat page to be ready and asks the
// page to put the method into the draft, at most 75 times 0.12 s apart, and tells the window's notices how
// it went. Destroying it cancels it silently.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "session/Scheduler.h"
#include "session/WebEngine.h"

namespace ostrel {

class Workspace;

class MethodInsertion {
public:
    struct Method {
        std::string bound; // the chat context the method is meant for; empty for whichever chat is ready
        std::string goal;
        std::string label;
        std::string link;
    };

    static constexpr int attempts = 75;
    static constexpr std::chrono::milliseconds interval{120};
    static constexpr const char* gaveUp = "未能打开对话，请稍后再试";

    // Starts at once: the first attempt runs before this returns.
    MethodInsertion(std::weak_ptr<Workspace> session, Method method, std::int64_t generation,
                    std::shared_ptr<Scheduler> scheduler);
    ~MethodInsertion();
    MethodInsertion(const MethodInsertion&) = delete;
    MethodInsertion& operator=(const MethodInsertion&) = delete;

    bool running() const;

    // The notice for an answer of the page; none for "waiting" (ask again).
    static std::optional<std::string> notice(const WebEngine::Evaluation& answer);

private:
    struct State;
    static void attempt(const std::shared_ptr<State>& state);
    static void wait(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
};

} // namespace ostrel
