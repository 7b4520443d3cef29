#include "ui/WindowActions.h"

#include <array>
#include <string>

#include "session/MenuCommand.h"
#include "ui/WindowLayout.h"

namespace ostrel {
namespace {

using Command = WindowActions::Command;

constexpr GActionEntry entry(const char* name, void (*activate)(GSimpleAction*, GVariant*, gpointer),
                             const char* parameter = nullptr) {
    return GActionEntry{name, activate, parameter, nullptr, nullptr, {0, 0, 0}};
}

std::string text(const Command& command) {
    return g_variant_get_string(command.parameter, nullptr);
}

using Menu = MenuCommand::Command;

// A narrow window's sidebar toggles as a drawer and the docked preference stays as it is.
bool compact(GtkWindow* window) {
    return WindowLayout::narrowAt(gtk_widget_get_width(GTK_WIDGET(window)));
}

// A command of the menu's table, with its rules.
template <Menu command> void perform(const Command& c) {
    MenuCommand::perform(MenuCommand::tag(command), c.session, compact(c.window));
}

// Editing acts on whatever has the focus: the page through its own editing commands, a native text
// field through its clipboard and history actions.
template <WebEngine::Edit command> void edit(const Command& c) {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(c.window));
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
    gtk_widget_activate_action(focus, action, nullptr);
}

// The skills panel's page ("find" or "installed"), a state that the panel follows.
void setState(GSimpleAction* action, GVariant* value, gpointer) {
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

template <auto handler> void WindowActions::activate(GSimpleAction*, GVariant* parameter, gpointer data) {
    auto* self = static_cast<WindowActions*>(data);
    if (auto session = self->session_.lock(); session && !session->closed()) {
        handler(Command{*session, self->window_, self->page_, parameter});
    }
}

WindowActions::WindowActions(GtkWindow* window, std::weak_ptr<Workspace> session, GtkWidget* page)
    : window_(window), page_(page), session_(std::move(session)) {
    static const std::array entries{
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
        entry("reload", activate<perform<Menu::reload>>),
        entry("back", activate<perform<Menu::back>>),
        entry("forward", activate<perform<Menu::forward>>),
        entry("zoom-in", activate<perform<Menu::zoomIn>>),
        entry("zoom-out", activate<perform<Menu::zoomOut>>),
        entry("actual-size", activate<perform<Menu::actualSize>>),
        entry("find", activate<perform<Menu::find>>),
        entry("find-next", activate<perform<Menu::findNext>>),
        entry("find-previous", activate<perform<Menu::findPrevious>>),
        entry("end-find", activate<[](const Command& c) { c.session.endFind(); }>),
        entry("search-text", activate<[](const Command& c) { c.session.setSearchText(text(c)); }>, "s"),
        entry("share", activate<perform<Menu::share>>),
        entry("copy-link", activate<perform<Menu::copyLink>>),
        entry("open-link", activate<[](const Command& c) { c.session.openLinkInBrowser(); }>),
        entry("mail-link", activate<[](const Command& c) { c.session.sendLinkByMail(); }>),
        entry("toggle-sidebar", activate<perform<Menu::toggleSidebar>>),
        entry("stop", activate<[](const Command& c) { c.session.stop(); }>),
        entry("skills", activate<perform<Menu::skills>>),
        entry("go", activate<[](const Command& c) { c.session.go(text(c)); }>, "s"),
        entry("panel", activate<[](const Command& c) { c.session.show(panelNamed(text(c))); }>, "s"),
        GActionEntry{"skills-page",
                     activate<[](const Command& c) {
                         g_action_group_change_action_state(G_ACTION_GROUP(c.window), "skills-page",
                                                            c.parameter);
                         c.session.show(panelNamed("skills"));
                     }>,
                     "s",
                     "'find'",
                     setState,
                     {0, 0, 0}},
    };
    g_action_map_add_action_entries(G_ACTION_MAP(window_), entries.data(), static_cast<gint>(entries.size()),
                                    this);
    for (const GActionEntry& added : entries) {
        names_.emplace_back(added.name);
    }
    if (auto shared = session_.lock()) {
        auto changed = [this](const auto&) { update(); };
        subscriptions_.push_back(shared->pageState().url.observe(changed));
        subscriptions_.push_back(shared->pageState().back.observe(changed));
        subscriptions_.push_back(shared->pageState().forward.observe(changed));
        subscriptions_.push_back(shared->chromeState().zoom.observe(changed));
        subscriptions_.push_back(shared->findState().active.observe(changed));
        subscriptions_.push_back(shared->findState().text.observe(changed));
    }
    update();
}

WindowActions::~WindowActions() {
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
    auto rule = [active](Menu command) { return MenuCommand::enabled(MenuCommand::tag(command), active); };
    enable("back", rule(Menu::back));
    enable("forward", rule(Menu::forward));
    enable("zoom-in", rule(Menu::zoomIn));
    enable("zoom-out", rule(Menu::zoomOut));
    enable("share", rule(Menu::share));
    // The share popover's other two choices go with copying the link.
    for (const char* name : {"copy-link", "open-link", "mail-link"}) {
        enable(name, rule(Menu::copyLink));
    }
    enable("find-next", rule(Menu::findNext));
    enable("find-previous", rule(Menu::findPrevious));
}

} // namespace ostrel
