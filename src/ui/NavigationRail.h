// The 62-wide navigation rail of operations pages: logo, one symbol button per main destination with the
// unread dot on the messages button, publish, help and settings. It marks no selection; its buttons are
// the window's actions.
#pragma once

#include <gtk/gtk.h>

#include "session/PageState.h"

G_BEGIN_DECLS
#define OSTREL_TYPE_NAVIGATION_RAIL (ostrel_navigation_rail_get_type())
G_DECLARE_FINAL_TYPE(OstrelNavigationRail, ostrel_navigation_rail, OSTREL, NAVIGATION_RAIL, GtkWidget)
G_END_DECLS

namespace ostrel {

void bindNavigationRail(OstrelNavigationRail* rail, const PageState& page);
void setNavigationRailSmall(OstrelNavigationRail* rail, bool small);

} // namespace ostrel
