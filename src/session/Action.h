// Every command of the application in one table, named by its action ("win.zoom-in", "app.settings"):
// its menu label and place, its keys, its menu tag, what it does to a window's session and when it is
// enabled. The main menu, the shortcuts and the window's actions are all built from this table, so a new
// command is one entry here plus its handler.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

class Workspace;

struct Action {
    // Where an action sits in the main menu: the menu's title and the index of its separated group.
    struct Place {
        std::string_view menu;
        int group = 0;
    };

    // The detailed action name: "win.reload", "win.panel('publish')", "app.settings". `app.*` actions
    // act on the application and work without a window; `win.*` ones act on one window.
    std::string name;
    // The menu item's text; empty for an action that has no item.
    std::string label;
    // GTK accelerators, the one shown first.
    std::vector<std::string> accelerators;
    // The item's tag for the application's "command" action; 0 for none. Destinations carry
    // `firstDestinationTag` plus their index in `Destination::all`.
    int tag = 0;
    // Where the item sits; an empty menu for an action without an item (or a destination, which the
    // "前往" menu places itself).
    Place place{};
    // What the command does to the session of a window that is narrow (`compact`) or not; null for the
    // platform's own commands (window management, editing, the application's).
    std::function<void(Workspace& session, bool compact)> perform{};
    // Whether the command is enabled on `session`; null for always.
    std::function<bool(const Workspace& session)> enabled{};

    static constexpr int firstDestinationTag = 100;

    // Every action, in menu order, the site's destinations included ("win.go('/community/topics')").
    static std::span<const Action> all();
    // The action of a detailed name, or null.
    static const Action* named(std::string_view name);
    // The action that a menu tag stands for, or null.
    static const Action* tagged(int tag);
    // The detailed name of the window action that goes to `path`.
    static std::string go(std::string_view path);

    // The undetailed name of a window action without a target ("zoom-in" of "win.zoom-in"); empty for an
    // application action or one with a target.
    std::string_view windowAction() const;
    bool application() const { return name.starts_with("app."); }
};

} // namespace ostrel
