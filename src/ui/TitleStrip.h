// The title strip: sidebar button, navigation capsule, quick-go pill or the host of a foreign page, the
// operations entry and the tools capsule, inside a window handle with the window's own buttons. Its buttons
// are the window's actions.
#pragma once

#include <gtk/gtk.h>

#include "session/ChromeState.h"
#include "session/PageState.h"
#include "site/Site.h"

G_BEGIN_DECLS
#define OSTREL_TYPE_TITLE_STRIP (ostrel_title_strip_get_type())
G_DECLARE_FINAL_TYPE(OstrelTitleStrip, ostrel_title_strip, OSTREL, TITLE_STRIP, GtkWidget)
G_END_DECLS

namespace ostrel {

// Shows the page and chrome state of a session on `site` (both outlive the binding or are rebound).
void bindTitleStrip(OstrelTitleStrip* strip, const Site& site, const PageState& page,
                    const ChromeState& chrome);
// The layout flags of the window: no docked sidebar, rail mode, narrow (WindowLayout::narrowAt).
void setTitleStripLayout(OstrelTitleStrip* strip, bool collapsed, bool rail, bool compact);
// Shows the badge of the downloads button (a download is in progress).
void setDownloadBadge(OstrelTitleStrip* strip, bool shown);

} // namespace ostrel
