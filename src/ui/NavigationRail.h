// The 62-wide navigation rail of operations pages: logo, one symbol button per main destination with the
// unread dot on the messages button, publish, help and settings. It marks no selection.
#pragma once

#include <memory>

#include <gtk/gtk.h>

#include "session/Workspace.h"

G_BEGIN_DECLS
#define OSTREL_TYPE_NAVIGATION_RAIL (navigation_rail_get_type())
G_DECLARE_FINAL_TYPE(NavigationRail, navigation_rail, OSTREL, NAVIGATION_RAIL, GtkWidget)
G_END_DECLS

namespace ostrel {

void bindNavigationRail(NavigationRail* rail, const std::shared_ptr<Workspace>& session);
void setNavigationRailSmall(NavigationRail* rail, bool small);

} // namespace ostrel
