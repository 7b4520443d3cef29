/*
 * Reveals a popover menu bar on request and hides it once its menus are closed. Opening builds the
 * menus if a model is waiting, remembers the focused widget, reveals the bar and opens the first
 * menu from an idle callback. A closing menu or a departing focus starts a short timeout, and the
 * bar hides if no menu is open when it ends. Hiding gives the focus back. The remembered focus is
 * a weak pointer, so it turns null if that widget is destroyed meanwhile.
 */
#include "ui/MenuBar.h"

#include "ui/UiResources.h"

struct _OstrelMenuBar {
    AdwBin parent_instance;
    GtkWidget* revealer;
    GtkWidget* bar;
    // Where the focus was before the bar took it, to give it back when the menus close.
    GtkWidget* previousFocus;
    // The source id of the waiting timeout, or 0 when none waits.
    guint pendingCheck;
    // The model whose menus the bar builds when it first opens: building every menu of a hidden bar
    // would cost each new window several milliseconds before its first frame.
    GMenuModel* pendingModel;
};

G_DEFINE_FINAL_TYPE(OstrelMenuBar, ostrel_menu_bar, ADW_TYPE_BIN)

namespace {

// Searches the whole tree below `widget`, because the popovers hang from the bar's items and not
// from the bar itself. A popover that exists but is hidden does not count.
bool anyMenuOpen(GtkWidget* widget) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if ((GTK_IS_POPOVER(child) && gtk_widget_get_visible(child)) || anyMenuOpen(child)) {
            return true;
        }
    }
    return false;
}

void forgetFocus(OstrelMenuBar* self) {
    if (self->previousFocus != nullptr) {
        // GLib keeps the address of this field, so the registration must be undone before the
        // field is reused or the bar is freed. If the widget has already gone, GLib has set the
        // field to null and nothing is left to undo.
        g_object_remove_weak_pointer(G_OBJECT(self->previousFocus),
                                     reinterpret_cast<gpointer*>(&self->previousFocus));
        self->previousFocus = nullptr;
    }
}

// The bar is marked hidden before the focus moves, so a check started by the focus leaving finds
// nothing to do. The pointer is copied because forgetFocus() clears the field.
void hide(OstrelMenuBar* self) {
    gtk_revealer_set_reveal_child(GTK_REVEALER(self->revealer), FALSE);
    GtkWidget* previous = self->previousFocus;
    forgetFocus(self);
    if (previous != nullptr && gtk_widget_get_mapped(previous)) {
        gtk_widget_grab_focus(previous);
    }
}

// After a menu closed (or the focus left the bar), the bar goes unless another menu has opened.
gboolean checkClosed(gpointer data) {
    auto* self = OSTREL_MENU_BAR(data);
    // The source ends with this call. Its id is cleared so that dispose does not remove a dead
    // source and the next event can schedule a new check.
    self->pendingCheck = 0;
    if (!gtk_revealer_get_reveal_child(GTK_REVEALER(self->revealer))) {
        return G_SOURCE_REMOVE;
    }
    if (!anyMenuOpen(self->bar)) {
        hide(self);
    }
    return G_SOURCE_REMOVE;
}

void scheduleCheck(OstrelMenuBar* self) {
    // Events during the wait share one check and do not extend it: events at 0 and 100 ms give a
    // single check at 150 ms. The delay leaves time for a neighbouring menu to open after the
    // first has closed.
    if (self->pendingCheck == 0) {
        self->pendingCheck = g_timeout_add(150, checkClosed, self);
    }
}

void onMenuClosed(GtkPopover*, OstrelMenuBar* self) {
    scheduleCheck(self);
}

void watchMenus(OstrelMenuBar* self, GtkWidget* widget) {
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child != nullptr;
         child = gtk_widget_get_next_sibling(child)) {
        if (GTK_IS_POPOVER(child)) {
            // Menus are watched again at each opening, so the old handler is removed first;
            // otherwise one closing would call it several times. The search does not go inside a
            // popover, so submenus nested there are not watched.
            g_signal_handlers_disconnect_by_func(child, reinterpret_cast<gpointer>(onMenuClosed), self);
            g_signal_connect(child, "closed", G_CALLBACK(onMenuClosed), self);
        } else {
            watchMenus(self, child);
        }
    }
}

void onFocusLeft(GtkEventControllerFocus*, OstrelMenuBar* self) {
    scheduleCheck(self);
}

// The first menu opens once the bar is on screen.
gboolean openFirst(gpointer data) {
    auto* self = OSTREL_MENU_BAR(data);
    if (GtkWidget* first = gtk_widget_get_first_child(self->bar)) {
        gtk_widget_activate(first);
        // If activating the item opened no popover, the item at least takes the keyboard focus.
        if (!anyMenuOpen(self->bar)) {
            gtk_widget_grab_focus(first);
        }
    }
    // Gives back the reference that was taken when this callback was scheduled.
    g_object_unref(self);
    return G_SOURCE_REMOVE;
}

void buildMenus(OstrelMenuBar* self) {
    if (self->pendingModel == nullptr) {
        return;
    }
    gtk_popover_menu_bar_set_menu_model(GTK_POPOVER_MENU_BAR(self->bar), self->pendingModel);
    // The bar has its own reference to the model by now; null here means that nothing waits to be
    // built.
    g_clear_object(&self->pendingModel);
    watchMenus(self, self->bar);
}

} // namespace

static void ostrel_menu_bar_dispose(GObject* object) {
    auto* self = OSTREL_MENU_BAR(object);
    // The timeout holds a plain pointer to this widget, so it must not fire after disposal.
    if (self->pendingCheck != 0) {
        g_source_remove(self->pendingCheck);
        self->pendingCheck = 0;
    }
    forgetFocus(self);
    g_clear_object(&self->pendingModel);
    G_OBJECT_CLASS(ostrel_menu_bar_parent_class)->dispose(object);
}

static void ostrel_menu_bar_class_init(OstrelMenuBarClass* klass) {
    ostrel::UiResources::ensure();
    G_OBJECT_CLASS(klass)->dispose = ostrel_menu_bar_dispose;
    auto* widget = GTK_WIDGET_CLASS(klass);
    // A container of the menu bar only: no name of its own (GTK would speak its class name).
    gtk_widget_class_set_accessible_role(widget, GTK_ACCESSIBLE_ROLE_GENERIC);
    gtk_widget_class_set_template_from_resource(widget, "/com/vemo/Ostrel/MenuBar.ui");
    gtk_widget_class_bind_template_child(widget, OstrelMenuBar, revealer);
    gtk_widget_class_bind_template_child(widget, OstrelMenuBar, bar);
}

static void ostrel_menu_bar_init(OstrelMenuBar* self) {
    gtk_widget_init_template(GTK_WIDGET(self));
    GtkEventController* focus = gtk_event_controller_focus_new();
    g_signal_connect(focus, "leave", G_CALLBACK(onFocusLeft), self);
    gtk_widget_add_controller(self->bar, focus);
}

GtkWidget* ostrel_menu_bar_new() {
    return GTK_WIDGET(g_object_new(OSTREL_TYPE_MENU_BAR, nullptr));
}

void ostrel_menu_bar_set_model(OstrelMenuBar* self, GMenuModel* model) {
    // A hidden bar only stores the model, in place of any that still waits. Passing null leaves
    // menus that are already built as they are.
    g_set_object(&self->pendingModel, model);
    if (ostrel_menu_bar_is_shown(self)) {
        buildMenus(self);
    }
}

void ostrel_menu_bar_open(OstrelMenuBar* self) {
    buildMenus(self);
    // The focus is recorded only when the bar goes from hidden to shown; a second opening could
    // otherwise record one of the bar's own items.
    if (!gtk_revealer_get_reveal_child(GTK_REVEALER(self->revealer))) {
        forgetFocus(self);
        if (GtkRoot* root = gtk_widget_get_root(GTK_WIDGET(self))) {
            self->previousFocus = gtk_root_get_focus(root);
            if (self->previousFocus != nullptr) {
                g_object_add_weak_pointer(G_OBJECT(self->previousFocus),
                                          reinterpret_cast<gpointer*>(&self->previousFocus));
            }
        }
        gtk_revealer_set_reveal_child(GTK_REVEALER(self->revealer), TRUE);
    }
    watchMenus(self, self->bar);
    g_idle_add(openFirst, g_object_ref(self));
}

void ostrel_menu_bar_close(OstrelMenuBar* self) {
    for (GtkWidget* item = gtk_widget_get_first_child(self->bar); item != nullptr;
         item = gtk_widget_get_next_sibling(item)) {
        for (GtkWidget* child = gtk_widget_get_first_child(item); child != nullptr;
             child = gtk_widget_get_next_sibling(child)) {
            // A popdown can schedule a check through the "closed" signal. The bar is already
            // hidden when that check runs, so it does nothing.
            if (GTK_IS_POPOVER(child)) {
                gtk_popover_popdown(GTK_POPOVER(child));
            }
        }
    }
    hide(self);
}

gboolean ostrel_menu_bar_is_shown(OstrelMenuBar* self) {
    // This reads the target state, so the answer changes as soon as a reveal or hide begins, not
    // when its transition ends.
    return gtk_revealer_get_reveal_child(GTK_REVEALER(self->revealer));
}

gboolean ostrel_menu_bar_has_open_menu(OstrelMenuBar* self) {
    return anyMenuOpen(self->bar);
}
