// The find bar: the search field, the no-match label and the previous, next and end buttons. Its buttons
// and field act through the window's find actions.
#pragma once

#include <adwaita.h>

#include "session/FindState.h"

G_BEGIN_DECLS
#define OSTREL_TYPE_FIND_BAR (ostrel_find_bar_get_type())
G_DECLARE_FINAL_TYPE(OstrelFindBar, ostrel_find_bar, OSTREL, FIND_BAR, AdwBin)
G_END_DECLS

GtkWidget* ostrel_find_bar_new();
// Shows `state` from now on; the bar keeps only its subscriptions, never the state itself.
void ostrel_find_bar_bind(OstrelFindBar* bar, const ostrel::FindState& state);
