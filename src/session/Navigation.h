// The facts the web engine gives about one navigation request or response, and the engine's answer.
#pragma once

#include <optional>
#include <string>

#include "base/Url.h"

namespace ostrel {

enum class Policy { cancel = 0, allow = 1, download = 2 };

struct NavigationAction {
    // Which frame the request loads into. WebKitGTK does not name the frame: link clicks, form
    // submissions, reloads and history moves are main-frame loads; `unknown` is every other request,
    // which is how frames load their content but also how a script assigns `location`.
    enum class Frame { main, sub, unknown, newWindow };
    enum class Type { linkActivated, formSubmitted, backForward, reload, formResubmitted, other };

    std::optional<Url> target;
    // The address of the page that asked; WebKitGTK gives no source frame, so this is the main frame's page.
    std::optional<Url> source;
    // The request's Referer when it was decided: the engine sets it from the frame that started the
    // navigation (its origin, across origins), and page scripts cannot choose it. None when a person or
    // the application started the load (a dropped address, a typed one), or the page asked for none.
    std::optional<Url> referrer;
    Frame frame = Frame::main;
    Type type = Type::other;
    std::string method = "GET";
    // The request asks to be saved rather than shown (a link with a download attribute).
    bool download = false;
};

struct NavigationResponse {
    std::optional<Url> url;
    bool mainFrame = true;
    // The engine can show this content type.
    bool displayable = true;
    // HTTP status; 0 for responses that are not HTTP.
    int status = 200;
    bool http = true;
    std::string contentDisposition;
    // The Referer of the request that this responds to (see NavigationAction::referrer).
    std::optional<Url> referrer;
};

} // namespace ostrel
