// The commands that act on one window, as its `win.*` actions: the action table's commands with their
// rules, plus the platform's own (window management, editing, the parameterised go and panel), enabled
// from the session's own questions whenever the state they read changes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "base/Subscription.h"
#include "session/Workspace.h"

namespace ostrel {

class WindowActions {
public:
    // What a handler acts on.
    struct Command {
        Workspace& session;
        GtkWindow* window;
        GtkWidget* page;
        GVariant* parameter; // null for commands without one
    };

    // Adds the actions to `window`, which owns this object; `session` is held weakly and `page` is its
    // web view's widget.
    WindowActions(GtkWindow* window, std::weak_ptr<Workspace> session, GtkWidget* page);
    ~WindowActions();
    WindowActions(const WindowActions&) = delete;
    WindowActions& operator=(const WindowActions&) = delete;

    // Sets every action's enabled state from the session's questions.
    void update();

private:
    template <auto handler> static void activate(GSimpleAction*, GVariant* parameter, gpointer data);
    // Any command of the action table, by the name of the action activated.
    static void perform(GSimpleAction* action, GVariant*, gpointer data);
    void enable(const char* name, bool enabled);

    GtkWindow* window_; // unowned: the window owns this object
    GtkWidget* page_;   // unowned: the session's web view, shown in the window
    std::weak_ptr<Workspace> session_;
    std::vector<std::string> names_;
    std::vector<Subscription> subscriptions_;
};

} // namespace ostrel
