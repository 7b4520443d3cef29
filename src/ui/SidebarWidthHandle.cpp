/*
 * Turns pointer drags, double clicks and arrow keys on a strip into new sidebar widths. Each
 * handler reads the stored width or takes the standard one, lets SidebarWidth do the arithmetic,
 * and passes the result to the store callback; it never resizes a widget itself. The handlers
 * receive this object as a plain pointer, and attach must have set the strip and callbacks before
 * any of them runs.
 */
#include "ui/SidebarWidthHandle.h"

#include <cmath>

namespace ostrel {

void SidebarWidthHandle::attach(GtkWidget* strip, Callbacks callbacks) {
    strip_ = strip;
    callbacks_ = std::move(callbacks);
    // A width request of 8 gives the pointer something to hit; -1 leaves the height to the layout.
    gtk_widget_set_size_request(strip, 8, -1);
    gtk_widget_set_can_target(strip, TRUE);
    gtk_widget_set_focusable(strip, TRUE);
    gtk_widget_set_cursor_from_name(strip, "col-resize");
    gtk_accessible_update_property(GTK_ACCESSIBLE(strip), GTK_ACCESSIBLE_PROPERTY_LABEL, "侧栏宽度",
                                   GTK_ACCESSIBLE_PROPERTY_ORIENTATION, GTK_ORIENTATION_VERTICAL,
                                   GTK_ACCESSIBLE_PROPERTY_VALUE_MIN, SidebarWidth::minimum,
                                   GTK_ACCESSIBLE_PROPERTY_VALUE_MAX, SidebarWidth::maximum, -1);

    GtkGesture* drag = gtk_gesture_drag_new();
    g_signal_connect(drag, "drag-begin", G_CALLBACK(onDragBegin), this);
    g_signal_connect(drag, "drag-update", G_CALLBACK(onDragUpdate), this);
    g_signal_connect(drag, "drag-end", G_CALLBACK(onDragEnd), this);
    // The widget takes ownership of the controller, so it is not unreferenced here.
    gtk_widget_add_controller(strip, GTK_EVENT_CONTROLLER(drag));

    GtkGesture* click = gtk_gesture_click_new();
    g_signal_connect(click, "pressed", G_CALLBACK(onPressed), this);
    gtk_widget_add_controller(strip, GTK_EVENT_CONTROLLER(click));

    GtkEventController* keys = gtk_event_controller_key_new();
    g_signal_connect(keys, "key-pressed", G_CALLBACK(onKey), this);
    gtk_widget_add_controller(strip, keys);
}

void SidebarWidthHandle::announce(double shown) {
    // Before attach there is no strip to describe, and the call does nothing.
    if (strip_ != nullptr) {
        gtk_accessible_update_property(GTK_ACCESSIBLE(strip_), GTK_ACCESSIBLE_PROPERTY_VALUE_NOW, shown, -1);
    }
}

double SidebarWidthHandle::windowX(GtkGesture* gesture) const {
    double x = 0;
    double y = 0;
    gtk_gesture_get_point(gesture, gtk_gesture_get_last_updated_sequence(gesture), &x, &y);
    GtkWidget* root = GTK_WIDGET(gtk_widget_get_root(strip_));
    double rootX = x;
    double rootY = y;
    // Outside a window there is nothing to translate to, and the strip's own coordinate is
    // returned. Inside one, a pointer at 4 in a strip that starts at 210 gives 214.
    if (root != nullptr) {
        gtk_widget_translate_coordinates(strip_, root, x, y, &rootX, &rootY);
    }
    return rootX;
}

void SidebarWidthHandle::onDragBegin(GtkGestureDrag* gesture, double, double, gpointer data) {
    auto* self = static_cast<SidebarWidthHandle*>(data);
    self->startX_ = self->windowX(GTK_GESTURE(gesture));
    self->moved_ = false;
}

void SidebarWidthHandle::onDragUpdate(GtkGestureDrag* gesture, double dx, double dy, gpointer data) {
    auto* self = static_cast<SidebarWidthHandle*>(data);
    // The threshold counts once per drag: a movement of (1, 1) is about 1.41 and is ignored, but
    // after one of 2 or more the pointer may come back closer and still change the width.
    if (!self->moved_ && std::hypot(dx, dy) < dragThreshold) {
        return;
    }
    self->moved_ = true;
    double translation = self->windowX(GTK_GESTURE(gesture)) - self->startX_;
    if (gtk_widget_get_direction(self->strip_) == GTK_TEXT_DIR_RTL) {
        translation = -translation;
    }
    // With 210 stored, a window 1200 wide and a translation of 30, the limit is min(270, 402) and
    // 240 is stored. Later updates add to the width at the first change, not to the value just
    // stored.
    self->callbacks_.store(
        self->width_.dragChanged(self->callbacks_.stored(), translation, self->callbacks_.windowWidth()));
}

void SidebarWidthHandle::onDragEnd(GtkGestureDrag*, double, double, gpointer data) {
    // Clears the anchor, so that the next drag starts from the width shown then; harmless when the
    // threshold was never passed.
    static_cast<SidebarWidthHandle*>(data)->width_.dragEnded();
}

void SidebarWidthHandle::onPressed(GtkGestureClick*, int presses, double, double, gpointer data) {
    // Exactly two, so a third quick press does not store the standard width again.
    if (presses == 2) {
        static_cast<SidebarWidthHandle*>(data)->callbacks_.store(SidebarWidth::standard);
    }
}

gboolean SidebarWidthHandle::onKey(GtkEventControllerKey*, guint keyval, guint, GdkModifierType modifiers,
                                   gpointer data) {
    auto* self = static_cast<SidebarWidthHandle*>(data);
    // Combinations with Ctrl, Alt or Shift are left to others. The mask leaves out Caps Lock and
    // Num Lock, so the arrows work with those on.
    if ((modifiers & gtk_accelerator_get_default_mod_mask()) != 0) {
        return FALSE;
    }
    int steps = 0;
    if (keyval == GDK_KEY_Left || keyval == GDK_KEY_KP_Left) {
        steps = -1;
    } else if (keyval == GDK_KEY_Right || keyval == GDK_KEY_KP_Right) {
        steps = 1;
    } else {
        return FALSE;
    }
    // Right-to-left layouts put the sidebar on the right, where Left widens it.
    if (gtk_widget_get_direction(self->strip_) == GTK_TEXT_DIR_RTL) {
        steps = -steps;
    }
    // 210 goes to 222 for one step right, and 264 stops at 270. TRUE keeps the arrow key from also
    // moving the focus.
    self->callbacks_.store(SidebarWidth::stepped(self->callbacks_.stored(), steps));
    return TRUE;
}

} // namespace ostrel
