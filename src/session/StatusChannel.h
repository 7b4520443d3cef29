// The "desktopStatus" script-message handler of one session: it accepts only messages of the session's
// own web view, posted by the main frame of a site page, whose body is a dictionary of strings, and
// turns them into the session's page state, a skill lookup or a new sign-in epoch.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "session/WebEngine.h"

namespace ostrel {

class Workspace;

class StatusChannel {
public:
    using Body = std::map<std::string, std::string>;

    explicit StatusChannel(std::weak_ptr<Workspace> session) : session_(std::move(session)) {}

    void receive(const WebEngine::ScriptMessage& message) const;

    // The body when it is a JSON object whose values are all strings.
    static std::optional<Body> body(const std::string& json);
    // A resource id or version the site may name: 1 to 128 of [a-zA-Z0-9_-].
    static bool isIdentifier(const std::string& text);

private:
    void report(Workspace& session, const Body& body) const;

    std::weak_ptr<Workspace> session_; // the session owns this channel
};

} // namespace ostrel
