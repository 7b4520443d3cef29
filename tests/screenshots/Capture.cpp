/*
 * Copies a window's rectangle out of the X root window and saves it as a PNG. The window's size
 * and translated origin choose the rectangle, XGetImage fetches it, and a loop repacks the pixels
 * into a pixbuf's RGB bytes. Without an X11 display or a realized surface it answers false and
 * writes nothing.
 */
#include "Capture.h"

#include <gdk/x11/gdkx.h>

namespace ostrel::screenshots {

bool capture(GtkWindow* window, const std::string& path) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
    if (!GDK_IS_X11_DISPLAY(display) || surface == nullptr) {
        return false;
    }
    Display* x = gdk_x11_display_get_xdisplay(display);
    Window own = gdk_x11_surface_get_xid(surface);
    Window root = DefaultRootWindow(x);
    XWindowAttributes attributes;
    if (XGetWindowAttributes(x, own, &attributes) == 0) {
        return false;
    }
    int left = 0;
    int top = 0;
    Window child;
    // Turns the window's own 0, 0 into root coordinates; the x and y of the attributes are
    // relative to the parent, which need not be the root.
    XTranslateCoordinates(x, own, root, 0, 0, &left, &top, &child);
    // The root window's pixels, so that popups (separate X windows) appear as the user sees them.
    XImage* image = XGetImage(x, root, left, top, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return false;
    }
    g_autoptr(GdkPixbuf) pixbuf =
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, attributes.width, attributes.height);
    guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int row = 0; row < attributes.height; ++row) {
        for (int column = 0; column < attributes.width; ++column) {
            const unsigned long pixel = XGetPixel(image, column, row);
            guchar* out = pixels + row * stride + column * 3;
            // With the masks 0xff0000, 0xff00 and 0xff, the pixel 0x336699 gives 0x33, 0x66 and
            // 0x99.
            out[0] = (pixel & image->red_mask) >> 16;
            out[1] = (pixel & image->green_mask) >> 8;
            out[2] = pixel & image->blue_mask;
        }
    }
    XDestroyImage(image);
    return gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
}

} // namespace ostrel::screenshots
