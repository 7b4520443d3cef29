// The find bar: edits the session's search text and asks it to find; "无结果" shows while the last search
// of a non-empty text found nothing.
#pragma once

#include <memory>

#include <gtk/gtk.h>

#include "session/Workspace.h"

G_BEGIN_DECLS
#define OSTREL_TYPE_FIND_BAR (find_bar_get_type())
G_DECLARE_FINAL_TYPE(FindBar, find_bar, OSTREL, FIND_BAR, GtkWidget)
G_END_DECLS

namespace ostrel {

// Starts showing `session` (held weakly).
void bindFindBar(FindBar* bar, const std::shared_ptr<Workspace>& session);
// Gives the text field keyboard focus (when the bar appears).
void focusFindBar(FindBar* bar);

} // namespace ostrel
