/*
 * Maps a widget's own coordinates to root-window pixels and has the X server synthesise motion,
 * button and key events from there. click and hover both go through moveTo, which reports a bad
 * target as a test failure, while pressControl names no target and relies on where the focus
 * already is. Xlib merely queues these requests, so the functions that send events end with a
 * flush.
 */
#include "Input.h"

// Before Xlib, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>

namespace ostrel::testing::input {
namespace {

Display* display() {
    // Needs GDK to run on its X11 backend. The connection belongs to GDK, so it must not be closed
    // here.
    return gdk_x11_display_get_xdisplay(GDK_X11_DISPLAY(gdk_display_get_default()));
}

void moveTo(GtkWidget* widget, double x, double y) {
    GtkNative* native = gtk_widget_get_native(widget);
    graphene_point_t point = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    graphene_point_t inNative;
    if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &point, &inNative)) {
        ADD_FAILURE() << "the point is not in the window of " << G_OBJECT_TYPE_NAME(widget);
        return;
    }
    // A widget laid over the target (an empty layer, a cover) would take the pointer's events.
    GtkWidget* hit = gtk_widget_pick(GTK_WIDGET(native), inNative.x, inNative.y, GTK_PICK_DEFAULT);
    // A hit on a child of the target is accepted too. The failure is recorded without leaving the
    // function, so the pointer still moves.
    if (hit != widget && (hit == nullptr || !gtk_widget_is_ancestor(hit, widget))) {
        ADD_FAILURE() << "the pointer over " << G_OBJECT_TYPE_NAME(widget) << " would reach "
                      << (hit != nullptr ? G_OBJECT_TYPE_NAME(hit) : "nothing");
    }
    double offsetX = 0;
    double offsetY = 0;
    // Widget coordinates start at the window's content, surface coordinates at its outer edge: x =
    // 100 with an offset of 14 becomes 114.
    gtk_native_get_surface_transform(native, &offsetX, &offsetY);
    Window surface = gdk_x11_surface_get_xid(gtk_native_get_surface(native));
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display(), surface, DefaultRootWindow(display()),
                          static_cast<int>(inNative.x + offsetX), static_cast<int>(inNative.y + offsetY),
                          &rootX, &rootY, &child);
    XTestFakeMotionEvent(display(), -1, rootX, rootY, 0);
    XFlush(display());
}

} // namespace

void click(GtkWidget* widget, double x, double y) {
    moveTo(widget, x, y);
    XTestFakeButtonEvent(display(), 1, True, 0);
    XTestFakeButtonEvent(display(), 1, False, 0);
    XFlush(display());
}

void hover(GtkWidget* widget) {
    moveTo(widget, gtk_widget_get_width(widget) / 2.0, gtk_widget_get_height(widget) / 2.0);
}

void pressControl(unsigned long key) {
    KeyCode control = XKeysymToKeycode(display(), XK_Control_L);
    KeyCode code = XKeysymToKeycode(display(), key);
    XTestFakeKeyEvent(display(), control, True, 0);
    XTestFakeKeyEvent(display(), code, True, 0);
    XTestFakeKeyEvent(display(), code, False, 0);
    XTestFakeKeyEvent(display(), control, False, 0);
    XFlush(display());
}

} // namespace ostrel::testing::input
