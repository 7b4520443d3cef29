// One record of the downloads panel: its name, state and one action, updated in place as the record
// changes, so that the focus on a row's button survives every other row's change.
#pragma once

#include <memory>

#include <gtk/gtk.h>

#include "downloads/Transfers.h"

G_BEGIN_DECLS
#define OSTREL_TYPE_DOWNLOAD_ROW (ostrel_download_row_get_type())
G_DECLARE_FINAL_TYPE(OstrelDownloadRow, ostrel_download_row, OSTREL, DOWNLOAD_ROW, GtkBox)
G_END_DECLS

// A row that follows `item`; its cancel button asks `transfers` (unowned: the shared list outlives every
// panel) to cancel it.
GtkWidget* ostrel_download_row_new(ostrel::Transfers& transfers,
                                   std::shared_ptr<ostrel::Transfers::Item> item);
// The record the row shows.
const std::shared_ptr<ostrel::Transfers::Item>& ostrel_download_row_get_item(OstrelDownloadRow* row);
