// The title strip: sidebar button, navigation capsule, quick-go pill or the host of a foreign page, the
// operations entry and the tools capsule, inside a window handle with the window's own buttons.
#pragma once

#include <memory>

#include <gtk/gtk.h>

#include "session/Workspace.h"

G_BEGIN_DECLS
#define OSTREL_TYPE_TITLE_STRIP (title_strip_get_type())
G_DECLARE_FINAL_TYPE(TitleStrip, title_strip, OSTREL, TITLE_STRIP, GtkWidget)
G_END_DECLS

namespace ostrel {

void bindTitleStrip(TitleStrip* strip, const std::shared_ptr<Workspace>& session);
// The layout flags of the window: no docked sidebar, rail mode, narrower than 1040.
void setTitleStripLayout(TitleStrip* strip, bool collapsed, bool rail, bool compact);
// Shows the badge of the downloads button (a download is in progress).
void setDownloadBadge(TitleStrip* strip, bool shown);
// The more menu's entries.
void setMoreMenu(TitleStrip* strip, GMenuModel* menu);

} // namespace ostrel
