#include "ui/BrowserWindow.h"

#include "ui/PageArea.h"
#include "ui/UiResources.h"
#include "ui/WindowActions.h"
#include "ui/WindowView.h"

namespace {

struct Members {
    std::weak_ptr<ostrel::Workspace> session;
    std::unique_ptr<ostrel::WindowActions> actions;
};

} // namespace

struct _OstrelBrowserWindow {
    AdwApplicationWindow parent_instance;
    GtkWidget* view;
    Members* members;
};

G_DEFINE_FINAL_TYPE(OstrelBrowserWindow, ostrel_browser_window, ADW_TYPE_APPLICATION_WINDOW)

namespace {

// Escape closes a panel, ends find or hides the drawer before the page sees it.
gboolean onKeyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType,
                      OstrelBrowserWindow* self) {
    if (keyval != GDK_KEY_Escape) {
        return FALSE;
    }
    auto session = self->members->session.lock();
    return session && session->escape();
}

} // namespace

static void ostrel_browser_window_dispose(GObject* object) {
    OSTREL_BROWSER_WINDOW(object)->members->actions.reset();
    G_OBJECT_CLASS(ostrel_browser_window_parent_class)->dispose(object);
}

static void ostrel_browser_window_finalize(GObject* object) {
    delete OSTREL_BROWSER_WINDOW(object)->members;
    G_OBJECT_CLASS(ostrel_browser_window_parent_class)->finalize(object);
}

static void ostrel_browser_window_class_init(OstrelBrowserWindowClass* klass) {
    ostrel::UiResources::ensure();
    g_type_ensure(OSTREL_TYPE_WINDOW_VIEW);
    G_OBJECT_CLASS(klass)->dispose = ostrel_browser_window_dispose;
    G_OBJECT_CLASS(klass)->finalize = ostrel_browser_window_finalize;
    auto* widget = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_template_from_resource(widget, "/com/vemo/Ostrel/BrowserWindow.ui");
    gtk_widget_class_bind_template_child(widget, OstrelBrowserWindow, view);
    gtk_widget_class_bind_template_callback(widget, onKeyPressed);
}

static void ostrel_browser_window_init(OstrelBrowserWindow* self) {
    self->members = new Members();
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
    ostrel::bindWindowView(OSTREL_WINDOW_VIEW(self->view), session, page, std::move(preferences));
    self->members->actions = std::make_unique<ostrel::WindowActions>(GTK_WINDOW(self), session);
}

void ostrel_browser_window_detach(OstrelBrowserWindow* self) {
    ostrel::releasePage(OSTREL_WINDOW_VIEW(self->view));
}

OstrelWindowView* ostrel_browser_window_get_view(OstrelBrowserWindow* self) {
    return OSTREL_WINDOW_VIEW(self->view);
}

AdwBin* ostrel_browser_window_get_panel_layer(OstrelBrowserWindow* self) {
    return ostrel::panelCardHost(OSTREL_WINDOW_VIEW(self->view));
}

OstrelPageArea* ostrel_browser_window_get_page_area(OstrelBrowserWindow* self) {
    return ostrel::windowPageArea(OSTREL_WINDOW_VIEW(self->view));
}
