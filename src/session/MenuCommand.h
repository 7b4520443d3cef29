// The application's commands by the tags of their menu items, for callers without a window of their own
// to send an action to (the application's "command" action). What each tag does and when it is enabled
// is its entry in the action table.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "session/Action.h"
#include "session/Workspace.h"

namespace ostrel {

class MenuCommand {
public:
    // The tag of each command's menu item; any other tag below `firstDestinationTag` is no command.
    enum class Command : int {
        newWindow = 1,
        settings = 2,
        toggleSidebar = 3,
        palette = 4,
        back = 5,
        forward = 6,
        reload = 7,
        zoomIn = 8,
        zoomOut = 9,
        actualSize = 10,
        downloads = 11,
        publish = 12,
        share = 13,
        copyLink = 14,
        find = 15,
        findNext = 16,
        findPrevious = 17,
        skills = 18,
    };
    // Destination items carry this plus their index in `Destination::all`.
    static constexpr int firstDestinationTag = Action::firstDestinationTag;

    // What dispatching needs of the application.
    struct Host {
        // The session of the focused window, if it is one of the registry's.
        std::function<std::shared_ptr<Workspace>()> active;
        // Opens a window on the start page; null when it cannot.
        std::function<std::shared_ptr<Workspace>()> openWindow;
        // Whether the session's window is narrow enough for the sidebar to act as a drawer.
        std::function<bool(const Workspace&)> compact;
    };

    static int tag(Command command) { return static_cast<int>(command); }

    // Acts on the active session, opening a window first when there is none.
    static void dispatch(int tag, const Host& host);
    // Acts on `session`, whose window is `compact` or not. New windows are the application's: tag 1 does
    // nothing here.
    static void perform(int tag, Workspace& session, bool compact);
    // Whether the item with `tag` is enabled while `active` is the active session (null for none).
    static bool enabled(int tag, const Workspace* active);
};

} // namespace ostrel
