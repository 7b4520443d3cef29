#include "ui/WindowActions.h"

#include <array>
#include <string>

namespace ostrel {
namespace {

// Below this width the sidebar toggles as a drawer and the docked preference stays as it is.
constexpr int compactWidth = 1040;

using Command = WindowActions::Command;

constexpr GActionEntry entry(const char* name, void (*activate)(GSimpleAction*, GVariant*, gpointer),
                             const char* parameter = nullptr) {
    return GActionEntry{name, activate, parameter, nullptr, nullptr, {0, 0, 0}};
}

std::string text(const Command& command) {
    return g_variant_get_string(command.parameter, nullptr);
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
        handler(Command{*session, self->window_, parameter});
    }
}

WindowActions::WindowActions(GtkWindow* window, std::weak_ptr<Workspace> session)
    : window_(window), session_(std::move(session)) {
    static const std::array entries{
        entry("close", activate<[](const Command& c) { gtk_window_close(c.window); }>),
        entry("minimize", activate<[](const Command& c) { gtk_window_minimize(c.window); }>),
        entry("fullscreen", activate<[](const Command& c) { toggleFullscreen(c.window); }>),
        entry("reload", activate<[](const Command& c) { c.session.reload(); }>),
        entry("back", activate<[](const Command& c) { c.session.goBack(); }>),
        entry("forward", activate<[](const Command& c) { c.session.goForward(); }>),
        entry("zoom-in", activate<[](const Command& c) { c.session.zoomIn(); }>),
        entry("zoom-out", activate<[](const Command& c) { c.session.zoomOut(); }>),
        entry("actual-size", activate<[](const Command& c) { c.session.actualSize(); }>),
        entry("find", activate<[](const Command& c) { c.session.beginFind(); }>),
        entry("find-next", activate<[](const Command& c) { c.session.find(false); }>),
        entry("find-previous", activate<[](const Command& c) { c.session.find(true); }>),
        entry("end-find", activate<[](const Command& c) { c.session.endFind(); }>),
        entry("search-text", activate<[](const Command& c) { c.session.setSearchText(text(c)); }>, "s"),
        entry("share", activate<[](const Command& c) { c.session.share(); }>),
        entry("copy-link", activate<[](const Command& c) { c.session.copyLink(); }>),
        entry("open-public-link", activate<[](const Command& c) { c.session.openPublicLink(); }>),
        entry("stop", activate<[](const Command& c) { c.session.stop(); }>),
        entry("toggle-sidebar", activate<[](const Command& c) {
                  c.session.toggleSidebar(gtk_widget_get_width(GTK_WIDGET(c.window)) < compactWidth);
              }>),
        entry("go", activate<[](const Command& c) { c.session.go(text(c)); }>, "s"),
        entry("panel", activate<[](const Command& c) { c.session.show(panelNamed(text(c))); }>, "s"),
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
    bool has = session != nullptr;
    enable("back", has && session->canGoBack());
    enable("forward", has && session->canGoForward());
    enable("zoom-in", has && session->canZoomIn());
    enable("zoom-out", has && session->canZoomOut());
    enable("share", has && session->hasPublicLink());
    enable("copy-link", has && session->hasPublicLink());
    enable("open-public-link", has && session->hasPublicLink());
    enable("find-next", has && session->canFindNext());
    enable("find-previous", has && session->canFindNext());
}

} // namespace ostrel
