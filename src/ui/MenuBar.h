// The menu bar: GNOME windows keep no permanent one, so it appears when F10 or Alt asks for it and goes
// again when its menus close. Every command it holds also has its shortcut.
#pragma once

#include <adwaita.h>

G_BEGIN_DECLS
#define OSTREL_TYPE_MENU_BAR (ostrel_menu_bar_get_type())
G_DECLARE_FINAL_TYPE(OstrelMenuBar, ostrel_menu_bar, OSTREL, MENU_BAR, AdwBin)
G_END_DECLS

GtkWidget* ostrel_menu_bar_new();
// The bar's menus, built when it first shows.
void ostrel_menu_bar_set_model(OstrelMenuBar* bar, GMenuModel* model);
// Shows the bar and opens its first menu.
void ostrel_menu_bar_open(OstrelMenuBar* bar);
// Hides the bar and closes any open menu.
void ostrel_menu_bar_close(OstrelMenuBar* bar);
gboolean ostrel_menu_bar_is_shown(OstrelMenuBar* bar);
gboolean ostrel_menu_bar_has_open_menu(OstrelMenuBar* bar);
