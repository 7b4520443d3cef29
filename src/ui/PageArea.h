// The page area of a window: the session's web view under its cover, progress line, find bar and notice.
// The page stays inert underneath while a failure or a panel covers it.
#pragma once

#include <adwaita.h>

#include "session/ChromeState.h"
#include "session/FindState.h"
#include "session/NoticeState.h"
#include "session/PageState.h"

G_BEGIN_DECLS
#define OSTREL_TYPE_PAGE_AREA (ostrel_page_area_get_type())
G_DECLARE_FINAL_TYPE(OstrelPageArea, ostrel_page_area, OSTREL, PAGE_AREA, AdwBin)
G_END_DECLS

namespace ostrel {

// What the page area shows; each part is observed by the child view that shows it.
struct PageAreaModel {
    const PageState& page;
    const ChromeState& chrome;
    const FindState& find;
    const NoticeState& notice;
};

} // namespace ostrel

GtkWidget* ostrel_page_area_new();
// Hosts `page` (the session's web view widget; the area never owns more than its place in the tree), or
// takes it out with null.
void ostrel_page_area_set_page(OstrelPageArea* area, GtkWidget* page);
void ostrel_page_area_bind(OstrelPageArea* area, const ostrel::PageAreaModel& model);
// Where the share popover points.
GtkWidget* ostrel_page_area_get_share_anchor(OstrelPageArea* area);
