// The quick-go palette: typing filters the site's sections and always offers a full-site search first;
// Up and Down move the selection, Return opens it. It opens the chosen row with `win.go` and closes with
// `win.panel('')`.
#pragma once

#include <cstddef>
#include <string>

#include <adwaita.h>

G_BEGIN_DECLS
#define OSTREL_TYPE_PALETTE (ostrel_palette_get_type())
G_DECLARE_FINAL_TYPE(OstrelPalette, ostrel_palette, OSTREL, PALETTE, AdwBin)
G_END_DECLS

GtkWidget* ostrel_palette_new();
// The selected row and the number of rows, for tests and assistive technology.
std::size_t ostrel_palette_get_index(OstrelPalette* palette);
std::size_t ostrel_palette_get_row_count(OstrelPalette* palette);
