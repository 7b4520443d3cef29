// The window of one browsing session. It only composes: its content is the window view, and the
// window's commands are its `win.*` actions.
#pragma once

#include <memory>

#include <adwaita.h>

#include "session/Workspace.h"
#include "ui/MenuBar.h"
#include "ui/PageArea.h"
#include "ui/WindowView.h"

G_BEGIN_DECLS
#define OSTREL_TYPE_BROWSER_WINDOW (ostrel_browser_window_get_type())
G_DECLARE_FINAL_TYPE(OstrelBrowserWindow, ostrel_browser_window, OSTREL, BROWSER_WINDOW, AdwApplicationWindow)
G_END_DECLS

OstrelBrowserWindow* ostrel_browser_window_new(GtkApplication* application);
// Starts showing `session` (held weakly: the session owns the window's presenter) with `page`, the
// session's web view widget, laid out by `preferences`.
void ostrel_browser_window_attach(OstrelBrowserWindow* window,
                                  const std::shared_ptr<ostrel::Workspace>& session, GtkWidget* page,
                                  ostrel::LayoutPreferences preferences);
// Takes the page out of the window before the window goes; the page belongs to the session.
void ostrel_browser_window_detach(OstrelBrowserWindow* window);

// The window's root view.
OstrelWindowView* ostrel_browser_window_get_view(OstrelBrowserWindow* window);
// The menu bar that F10 and Alt show.
OstrelMenuBar* ostrel_browser_window_get_menu_bar(OstrelBrowserWindow* window);
// Where the card of the open panel goes: the card host of the view's panel layer (see WindowView.h).
AdwBin* ostrel_browser_window_get_panel_layer(OstrelBrowserWindow* window);
OstrelPageArea* ostrel_browser_window_get_page_area(OstrelBrowserWindow* window);
