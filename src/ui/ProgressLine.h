// The page's load progress: a 2-high capsule along the top of the page area, filled with the sky, orbit,
// violet gradient over the larger of the progress and 0.035 of the width; width changes ease out over
// 0.16 s. It takes no hits.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define OSTREL_TYPE_PROGRESS_LINE (ostrel_progress_line_get_type())
G_DECLARE_FINAL_TYPE(OstrelProgressLine, ostrel_progress_line, OSTREL, PROGRESS_LINE, GtkWidget)
G_END_DECLS

namespace ostrel {

void setProgress(OstrelProgressLine* line, double progress);
// The fraction of the width drawn now.
double progressShown(OstrelProgressLine* line);

} // namespace ostrel
