// The cover over the page: the logo and spinner until the first page is ready, the failure sentence with
// "回到发现" and "重新载入" when a load failed.
#pragma once

#include <adwaita.h>

#include "session/PageState.h"

G_BEGIN_DECLS
#define OSTREL_TYPE_PAGE_COVER (ostrel_page_cover_get_type())
G_DECLARE_FINAL_TYPE(OstrelPageCover, ostrel_page_cover, OSTREL, PAGE_COVER, AdwBin)
G_END_DECLS

GtkWidget* ostrel_page_cover_new();
// Shows the readiness and failure of `state` from now on.
void ostrel_page_cover_bind(OstrelPageCover* cover, const ostrel::PageState& state);
