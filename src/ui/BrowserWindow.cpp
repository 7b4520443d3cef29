#include "ui/BrowserWindow.h"

#include "ui/MenuBar.h"
#include "ui/PageArea.h"
#include "ui/UiResources.h"
#include "ui/ViewMembers.h"
#include "ui/WindowActions.h"
#include "ui/WindowView.h"

namespace {

struct Members {
    void dispose(OstrelBrowserWindow*) { actions.reset(); }

    std::weak_ptr<ostrel::Workspace> session;
    std::unique_ptr<ostrel::WindowActions> actions;
    // Alt went down with no other key: its release shows or hides the menu bar.
    bool altAlone = false;
    // When the page's last Tab stop hands the focus to the window, WebKit also gives that Tab key back
    // to the window as unused, which would move the focus one control further. The time of the last
    // Tab the page was sent tells that key when it comes again.
    guint32 pageTab = 0;
    GtkWidget* page = nullptr; // unowned: the session's web view, shown in this window
};

} // namespace

struct _OstrelBrowserWindow {
    AdwApplicationWindow parent_instance;
    GtkWidget* view;
    GtkWidget* menuBar;
    Members* members;
};

G_DEFINE_FINAL_TYPE(OstrelBrowserWindow, ostrel_browser_window, ADW_TYPE_APPLICATION_WINDOW)

using Lifetime = ostrel::ViewMembers<OstrelBrowserWindow, Members, &OstrelBrowserWindow::members,
                                     &ostrel_browser_window_parent_class>;

namespace {

bool isAlt(guint keyval) {
    return keyval == GDK_KEY_Alt_L || keyval == GDK_KEY_Alt_R;
}

// F10 opens the menu bar. F6 and Shift+F6 move between the title strip, the sidebar and the page. Escape
// closes a panel, ends find or hides the drawer before the page sees it, unless a menu is open: then the menu
// takes it.
bool isTab(guint keyval) {
    return keyval == GDK_KEY_Tab || keyval == GDK_KEY_ISO_Left_Tab || keyval == GDK_KEY_KP_Tab;
}

// Whether this key is the page's Tab coming back after the page handed the focus on.
bool pageTabReturned(GtkEventControllerKey* controller, OstrelBrowserWindow* self) {
    GdkEvent* event = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
    const guint32 time = event != nullptr ? gdk_event_get_time(event) : 0;
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(self));
    GtkWidget* page = self->members->page;
    if (focus != nullptr && page != nullptr && (focus == page || gtk_widget_is_ancestor(focus, page))) {
        self->members->pageTab = time;
        return false;
    }
    return time != 0 && std::exchange(self->members->pageTab, 0) == time;
}

gboolean onKeyPressed(GtkEventControllerKey* controller, guint keyval, guint, GdkModifierType modifiers,
                      OstrelBrowserWindow* self) {
    auto* menuBar = OSTREL_MENU_BAR(self->menuBar);
    if (isTab(keyval) && pageTabReturned(controller, self)) {
        return TRUE;
    }
    self->members->altAlone =
        isAlt(keyval) && (modifiers & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_SUPER_MASK)) == 0;
    if (keyval == GDK_KEY_F10 && (modifiers & gtk_accelerator_get_default_mod_mask()) == 0) {
        if (ostrel_menu_bar_is_shown(menuBar)) {
            ostrel_menu_bar_close(menuBar);
        } else {
            ostrel_menu_bar_open(menuBar);
        }
        return TRUE;
    }
    const auto held = modifiers & gtk_accelerator_get_default_mod_mask();
    if (keyval == GDK_KEY_F6 && (held & ~GDK_SHIFT_MASK) == 0 && !ostrel_menu_bar_is_shown(menuBar)) {
        return ostrel::focusNextRegion(OSTREL_WINDOW_VIEW(self->view), (held & GDK_SHIFT_MASK) == 0);
    }
    if (keyval != GDK_KEY_Escape || ostrel_menu_bar_is_shown(menuBar)) {
        return FALSE;
    }
    auto session = self->members->session.lock();
    return session && session->escape();
}

void onKeyReleased(GtkEventControllerKey*, guint keyval, guint, GdkModifierType, OstrelBrowserWindow* self) {
    if (!isAlt(keyval) || !self->members->altAlone) {
        return;
    }
    self->members->altAlone = false;
    auto* menuBar = OSTREL_MENU_BAR(self->menuBar);
    if (ostrel_menu_bar_is_shown(menuBar)) {
        ostrel_menu_bar_close(menuBar);
    } else {
        ostrel_menu_bar_open(menuBar);
    }
}

} // namespace

static void ostrel_browser_window_class_init(OstrelBrowserWindowClass* klass) {
    ostrel::UiResources::ensure();
    g_type_ensure(OSTREL_TYPE_WINDOW_VIEW);
    g_type_ensure(OSTREL_TYPE_MENU_BAR);
    Lifetime::install(G_OBJECT_CLASS(klass));
    auto* widget = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_template_from_resource(widget, "/com/vemo/Ostrel/BrowserWindow.ui");
    gtk_widget_class_bind_template_child(widget, OstrelBrowserWindow, view);
    gtk_widget_class_bind_template_child(widget, OstrelBrowserWindow, menuBar);
    gtk_widget_class_bind_template_callback(widget, onKeyPressed);
    gtk_widget_class_bind_template_callback(widget, onKeyReleased);
}

static void ostrel_browser_window_init(OstrelBrowserWindow* self) {
    Lifetime::create(self);
    gtk_widget_init_template(GTK_WIDGET(self));
}

OstrelBrowserWindow* ostrel_browser_window_new(GtkApplication* application) {
    return OSTREL_BROWSER_WINDOW(
        g_object_new(OSTREL_TYPE_BROWSER_WINDOW, "application", application, nullptr));
}

void ostrel_browser_window_attach(OstrelBrowserWindow* self,
                                  const std::shared_ptr<ostrel::Workspace>& session, GtkWidget* page,
                                  ostrel::LayoutPreferences preferences) {
    self->members->session = session;
    self->members->page = page;
    ostrel::bindWindowView(OSTREL_WINDOW_VIEW(self->view), session, page, std::move(preferences));
    self->members->actions = std::make_unique<ostrel::WindowActions>(GTK_WINDOW(self), session, page);
    if (GtkApplication* application = gtk_window_get_application(GTK_WINDOW(self))) {
        ostrel_menu_bar_set_model(OSTREL_MENU_BAR(self->menuBar), gtk_application_get_menubar(application));
    }
}

void ostrel_browser_window_detach(OstrelBrowserWindow* self) {
    self->members->page = nullptr;
    ostrel::releasePage(OSTREL_WINDOW_VIEW(self->view));
}

OstrelWindowView* ostrel_browser_window_get_view(OstrelBrowserWindow* self) {
    return OSTREL_WINDOW_VIEW(self->view);
}

OstrelMenuBar* ostrel_browser_window_get_menu_bar(OstrelBrowserWindow* self) {
    return OSTREL_MENU_BAR(self->menuBar);
}

AdwBin* ostrel_browser_window_get_panel_layer(OstrelBrowserWindow* self) {
    return ostrel::panelCardHost(OSTREL_WINDOW_VIEW(self->view));
}

OstrelPageArea* ostrel_browser_window_get_page_area(OstrelBrowserWindow* self) {
    return ostrel::windowPageArea(OSTREL_WINDOW_VIEW(self->view));
}
