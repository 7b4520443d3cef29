// The sidebar (its buttons are the window's actions): collapse button, wordmark, one row per main destination
// with the current one highlighted and the unread badge on the messages row, publish button, help and
// settings.
#pragma once

#include <cstddef>

#include <gtk/gtk.h>

#include "session/PageState.h"

G_BEGIN_DECLS
#define OSTREL_TYPE_SIDE_NAV (ostrel_side_nav_get_type())
G_DECLARE_FINAL_TYPE(OstrelSideNav, ostrel_side_nav, OSTREL, SIDE_NAV, GtkWidget)
G_END_DECLS

namespace ostrel {

void bindSideNav(OstrelSideNav* nav, const PageState& page);
// `compact`: shown as the drawer (its header button closes the drawer); `small`: the window is short.
void setSideNavMode(OstrelSideNav* nav, bool compact, bool small);
// The row of the destination at `position` of the main list.
GtkWidget* sideNavRow(OstrelSideNav* nav, std::size_t position);

} // namespace ostrel
