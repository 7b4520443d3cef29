// The sidebar: collapse button, wordmark, one row per main destination with the current one highlighted
// and the unread badge on the messages row, publish button, help and settings.
#pragma once

#include <memory>

#include <gtk/gtk.h>

#include "session/Workspace.h"

G_BEGIN_DECLS
#define OSTREL_TYPE_SIDE_NAV (side_nav_get_type())
G_DECLARE_FINAL_TYPE(SideNav, side_nav, OSTREL, SIDE_NAV, GtkWidget)
G_END_DECLS

namespace ostrel {

void bindSideNav(SideNav* nav, const std::shared_ptr<Workspace>& session);
// `compact`: shown as the drawer (its header button closes the drawer); `small`: the window is short.
void setSideNavMode(SideNav* nav, bool compact, bool small);
// The row of the destination at `position` of the main list.
GtkWidget* sideNavRow(SideNav* nav, std::size_t position);

} // namespace ostrel
