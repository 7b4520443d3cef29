// The root view of a window: backdrop, the main row (navigation rail or docked sidebar beside the title
// strip and the page area), the drawer and the panel layer, laid out by the window's size, its page and
// the density preference. It hosts the session's one web view and never recreates it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <adwaita.h>

#include "base/Subscription.h"
#include "session/Workspace.h"
#include "ui/PageArea.h"
#include "ui/PanelServices.h"
#include "ui/WindowLayout.h"

G_BEGIN_DECLS
#define OSTREL_TYPE_WINDOW_VIEW (ostrel_window_view_get_type())
G_DECLARE_FINAL_TYPE(OstrelWindowView, ostrel_window_view, OSTREL, WINDOW_VIEW, GtkWidget)
G_END_DECLS

namespace ostrel {

// The preferences the layout reads and writes: the density and the sidebar width shared by all windows.
struct LayoutPreferences {
    std::function<std::string()> density;
    std::function<double()> paneWidth;
    std::function<void(double)> setPaneWidth;
    // Calls back after every change of either.
    std::function<Subscription(std::function<void()>)> observe;
    // What the cards of the panel layer read and change.
    PanelServices panels;
};

// Starts showing `session` (held weakly) with its web view `page` (owned by the session; hosted here).
void bindWindowView(OstrelWindowView* view, const std::shared_ptr<Workspace>& session, GtkWidget* page,
                    LayoutPreferences preferences);
// Hands the page back to its session (before the window goes).
void releasePage(OstrelWindowView* view);
const WindowLayout& windowLayout(OstrelWindowView* view);

OstrelPageArea* windowPageArea(OstrelWindowView* view);
GtkWidget* windowTitleStrip(OstrelWindowView* view);
// The panel layer's card host (an AdwBin over the dimming): the panels put the card of the open panel
// here, a new card for a different panel; the card places itself within the window.
AdwBin* panelCardHost(OstrelWindowView* view);
// F6 and Shift+F6: moves the focus to the first control of the next (or previous) region of the window,
// the title strip, the sidebar and the page in turn (the open panel's card alone while one is open).
// Answers whether any region took it.
bool focusNextRegion(OstrelWindowView* view, bool forward);

} // namespace ostrel
