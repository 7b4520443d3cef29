// The root view of a window: backdrop, the main row (navigation rail or docked sidebar beside the title
// strip and the page area), the drawer and the panel layer, laid out by the window's size, its page and
// the density preference. It hosts the session's one web view and never recreates it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtk/gtk.h>

#include "base/Subscription.h"
#include "session/Workspace.h"
#include "ui/WindowLayout.h"

G_BEGIN_DECLS
#define OSTREL_TYPE_WINDOW_VIEW (window_view_get_type())
G_DECLARE_FINAL_TYPE(WindowView, window_view, OSTREL, WINDOW_VIEW, GtkWidget)
G_END_DECLS

namespace ostrel {

// The preferences the layout reads and writes: the density and the sidebar width shared by all windows.
struct LayoutPreferences {
    std::function<std::string()> density;
    std::function<double()> paneWidth;
    std::function<void(double)> setPaneWidth;
    // Calls back after every change of either.
    std::function<Subscription(std::function<void()>)> observe;
};

// Starts showing `session` with its web view `page` (owned by the session; hosted here only).
void bindWindowView(WindowView* view, const std::shared_ptr<Workspace>& session, GtkWidget* page,
                    LayoutPreferences preferences);
// Hands the page back to its session (before the window goes).
void releasePage(WindowView* view);
const WindowLayout& windowLayout(WindowView* view);

// The panel layer's card host: the panels put their card here. `makeCard` is called with every newly
// opened panel (a different panel gets a new card) and its result becomes the host's only child.
GtkWidget* panelCardHost(WindowView* view);
void setPanelCards(WindowView* view, std::function<GtkWidget*(Panel)> makeCard);

} // namespace ostrel
