/*
 * Installs the window's actions and keeps their enabled state in step with the session. An
 * activation arrives with this object as its user data, locks the weak session and stops if that
 * is gone or closed. The platform commands then run their own handler on the window, the focus or
 * the session, while the others find their table entry by name and run that. Changes in the
 * observed page, chrome and find state lead to update(), which asks the table's rules again.
 */
#include "ui/WindowActions.h"

#include <array>
#include <string>

#include "session/Action.h"
#include "ui/WindowLayout.h"

namespace ostrel {
namespace {

using Command = WindowActions::Command;

constexpr GActionEntry entry(const char* name, void (*activate)(GSimpleAction*, GVariant*, gpointer),
                             const char* parameter = nullptr) {
    // A null `parameter` declares an action without one, "s" one that takes a string. The null
    // state makes the action stateless.
    return GActionEntry{name, activate, parameter, nullptr, nullptr, {0, 0, 0}};
}

std::string text(const Command& command) {
    // Only for actions declared with "s": GIO refuses an activation whose parameter has another
    // type or is absent, so a string is present here.
    return g_variant_get_string(command.parameter, nullptr);
}

// A narrow window's sidebar toggles as a drawer and the docked preference stays as it is.
bool compact(GtkWindow* window) {
    return WindowLayout::narrowAt(gtk_widget_get_width(GTK_WIDGET(window)));
}

// Editing acts on whatever has the focus: the page through its own editing commands, a native text
// field through its clipboard and history actions.
template <WebEngine::Edit command> void edit(const Command& c) {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(c.window));
    // gtk_widget_is_ancestor is false for the widget itself, so focus on the page widget needs its
    // own comparison.
    if (focus != nullptr && c.page != nullptr && (focus == c.page || gtk_widget_is_ancestor(focus, c.page))) {
        c.session.web().edit(command);
        return;
    }
    if (focus == nullptr) {
        return;
    }
    const char* action = "";
    switch (command) {
    case WebEngine::Edit::undo:
        action = "text.undo";
        break;
    case WebEngine::Edit::redo:
        action = "text.redo";
        break;
    case WebEngine::Edit::cut:
        action = "clipboard.cut";
        break;
    case WebEngine::Edit::copy:
        action = "clipboard.copy";
        break;
    case WebEngine::Edit::paste:
        action = "clipboard.paste";
        break;
    case WebEngine::Edit::selectAll:
        action = "selection.select-all";
        break;
    }
    // GTK looks for the action on the focused widget and then on its ancestors. If none of them
    // has it, the call does nothing.
    gtk_widget_activate_action(focus, action, nullptr);
}

// The skills panel's page ("find" or "installed"), a state that the panel follows.
void setState(GSimpleAction* action, GVariant* value, gpointer) {
    // Once an action has a change-state handler, GIO no longer stores the requested state itself;
    // without this call the page would never change.
    g_simple_action_set_state(action, value);
}

void toggleMaximized(GtkWindow* window) {
    if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
    } else {
        gtk_window_maximize(window);
    }
}

void toggleFullscreen(GtkWindow* window) {
    if (gtk_window_is_fullscreen(window)) {
        gtk_window_unfullscreen(window);
    } else {
        gtk_window_fullscreen(window);
    }
}

} // namespace

// Each `handler` given as a template argument yields a plain function that fits GActionEntry, so
// no closure needs storing. The locked pointer keeps the session alive until the handler returns.
template <auto handler> void WindowActions::activate(GSimpleAction*, GVariant* parameter, gpointer data) {
    auto* self = static_cast<WindowActions*>(data);
    if (auto session = self->session_.lock(); session && !session->closed()) {
        handler(Command{*session, self->window_, self->page_, parameter});
    }
}

void WindowActions::perform(GSimpleAction* action, GVariant*, gpointer data) {
    auto* self = static_cast<WindowActions*>(data);
    // GIO names the action without its group, while the table is searched with the prefix, so
    // "win." is put back first.
    const Action* command = Action::named("win." + std::string(g_action_get_name(G_ACTION(action))));
    if (auto session = self->session_.lock(); session && !session->closed() && command != nullptr) {
        // Narrowness is measured at the moment of activation, so a resize needs no update of the
        // actions.
        command->perform(*session, compact(self->window_));
    }
}

WindowActions::WindowActions(GtkWindow* window, std::weak_ptr<Workspace> session, GtkWidget* page)
    : window_(window), page_(page), session_(std::move(session)) {
    // The platform's own commands; every other window command acts on the session as its entry in the
    // action table says.
    static const std::array platform{
        entry("close", activate<[](const Command& c) { gtk_window_close(c.window); }>),
        entry("minimize", activate<[](const Command& c) { gtk_window_minimize(c.window); }>),
        entry("maximize", activate<[](const Command& c) { toggleMaximized(c.window); }>),
        entry("fullscreen", activate<[](const Command& c) { toggleFullscreen(c.window); }>),
        entry("undo", activate<edit<WebEngine::Edit::undo>>),
        entry("redo", activate<edit<WebEngine::Edit::redo>>),
        entry("cut", activate<edit<WebEngine::Edit::cut>>),
        entry("copy", activate<edit<WebEngine::Edit::copy>>),
        entry("paste", activate<edit<WebEngine::Edit::paste>>),
        entry("select-all", activate<edit<WebEngine::Edit::selectAll>>),
        entry("search-text", activate<[](const Command& c) { c.session.setSearchText(text(c)); }>, "s"),
        entry("go", activate<[](const Command& c) { c.session.go(text(c)); }>, "s"),
        entry("panel", activate<[](const Command& c) { c.session.show(panelNamed(text(c))); }>, "s"),
        GActionEntry{"skills-page",
                     activate<[](const Command& c) {
                         // The state changes before the panel is shown, so the panel opens on the
                         // requested page. An action with its own activate handler does not take
                         // over its parameter as state, hence the explicit change.
                         g_action_group_change_action_state(G_ACTION_GROUP(c.window), "skills-page",
                                                            c.parameter);
                         c.session.show(panelNamed("skills"));
                     }>,
                     "s",
                     "'find'",
                     setState,
                     {0, 0, 0}},
    };
    std::vector<GActionEntry> entries(platform.begin(), platform.end());
    // All names are gathered before the loop below takes any c_str(): growing this vector can move
    // its strings and would leave earlier entries with dangling pointers.
    std::vector<std::string> tableNames;
    for (const Action& action : Action::all()) {
        if (!action.windowAction().empty() && action.perform) {
            tableNames.emplace_back(action.windowAction());
        }
    }
    for (const std::string& name : tableNames) {
        entries.push_back(entry(name.c_str(), perform));
    }
    // GIO copies the names into the actions, so the local strings need to last only until names_
    // is filled. A table command named like a platform one replaces it, being added later.
    g_action_map_add_action_entries(G_ACTION_MAP(window_), entries.data(), static_cast<gint>(entries.size()),
                                    this);
    for (const GActionEntry& added : entries) {
        names_.emplace_back(added.name);
    }
    if (auto shared = session_.lock()) {
        // The generic parameter lets one callback serve observed values of different types; the
        // value is ignored because update() reads the session afresh.
        auto changed = [this](const auto&) { update(); };
        subscriptions_.push_back(shared->pageState().url.observe(changed));
        subscriptions_.push_back(shared->pageState().back.observe(changed));
        subscriptions_.push_back(shared->pageState().forward.observe(changed));
        subscriptions_.push_back(shared->chromeState().zoom.observe(changed));
        subscriptions_.push_back(shared->findState().active.observe(changed));
        subscriptions_.push_back(shared->findState().text.observe(changed));
    }
    // New actions start out enabled, so the rules have to be applied once before any change
    // arrives.
    update();
}

WindowActions::~WindowActions() {
    // Ended first, so that no state change can call update() during the removal.
    subscriptions_.clear();
    // The handlers point at this object: the actions go with it.
    for (const std::string& name : names_) {
        g_action_map_remove_action(G_ACTION_MAP(window_), name.c_str());
    }
}

void WindowActions::enable(const char* name, bool enabled) {
    if (GAction* action = g_action_map_lookup_action(G_ACTION_MAP(window_), name)) {
        g_simple_action_set_enabled(G_SIMPLE_ACTION(action), enabled);
    }
}

void WindowActions::update() {
    auto session = session_.lock();
    const Workspace* active = session && !session->closed() ? session.get() : nullptr;
    for (const Action& action : Action::all()) {
        // An entry with a rule but no `perform` still counts here, so the table can also govern a
        // platform action of the same name. Actions without a rule keep their state.
        if (std::string name(action.windowAction()); !name.empty() && action.enabled) {
            enable(name.c_str(), active != nullptr && action.enabled(*active));
        }
    }
}

} // namespace ostrel
