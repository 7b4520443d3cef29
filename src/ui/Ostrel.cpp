/*
 * Draws a square logo whose side length, its one property, drives both measuring and painting. A
 * changed size queues a resize and a notification, and the snapshot then centres the square and
 * lays down shadow, clipped icon and outline in that order. Icons come from a process-wide cache
 * keyed by device pixels, so logos of equal size and scale share one texture.
 */
#include "ui/Ostrel.h"

#include <cmath>
#include <map>

#include "ui/UiResources.h"
#include "webkit/GObjectPtr.h"

struct _Ostrel {
    GtkWidget parent_instance;
    double size;
};

G_DEFINE_FINAL_TYPE(Ostrel, ostrel, GTK_TYPE_WIDGET)

namespace ostrel {
namespace {

// GObject reserves property id 0, so the ids start at 1 and the first array slot stays null.
enum { propSize = 1, propCount };
GParamSpec* properties[propCount];

// The icon rendered once per pixel size for the life of the process (three sizes are in use), so the
// vector artwork stays sharp at each of them; none when the resource is missing.
GdkTexture* texture(int pixels) {
    static std::map<int, GObjectPtr<GdkTexture>> rendered;
    // The entry is added empty before loading, so a failed load is remembered too: later calls for
    // that size return null without trying again.
    auto [it, added] = rendered.try_emplace(pixels);
    if (added) {
        UiResources::ensure();
        g_autoptr(GInputStream) stream =
            g_resources_open_stream(logoResource, G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
        g_autoptr(GdkPixbuf) pixbuf =
            stream != nullptr
                ? gdk_pixbuf_new_from_stream_at_scale(stream, pixels, pixels, FALSE, nullptr, nullptr)
                : nullptr;
        if (pixbuf != nullptr) {
            it->second = GObjectPtr<GdkTexture>::adopt(gdk_texture_new_for_pixbuf(pixbuf));
        }
    }
    // Borrowed: the map keeps the texture, so callers must not release it.
    return it->second.get();
}

// Both orientations ask for the same rounded-up side, with no room to shrink: a size of 30.5 asks
// for 31.
void measure(GtkWidget* widget, GtkOrientation, int, int* minimum, int* natural, int*, int*) {
    *minimum = *natural = static_cast<int>(std::ceil(OSTREL_LOGO(widget)->size));
}

void snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
    const float side = static_cast<float>(OSTREL_LOGO(widget)->size);
    // In a width of 100 a side of 68 starts at x = 16.
    const float x = (gtk_widget_get_width(widget) - side) / 2;
    const float y = (gtk_widget_get_height(widget) - side) / 2;
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(x, y, side, side);
    GskRoundedRect shape;
    gsk_rounded_rect_init_from_rect(&shape, &bounds, 0.26f * side);

    // The system indigo at 0.12, radius 4, two points down.
    const GdkRGBA shadow{88 / 255.f, 86 / 255.f, 214 / 255.f, 0.12f};
    gtk_snapshot_append_outset_shadow(snapshot, &shape, &shadow, 0, 2, 0, 4);
    gtk_snapshot_push_rounded_clip(snapshot, &shape);
    // Rendering follows device pixels: side 68 at scale factor 2 loads a 136-pixel texture and
    // draws it into the 68-wide bounds. Size 0 gives 0 pixels and skips the icon.
    const int pixels = static_cast<int>(std::ceil(side * gtk_widget_get_scale_factor(widget)));
    if (GdkTexture* icon = pixels > 0 ? texture(pixels) : nullptr) {
        gtk_snapshot_append_texture(snapshot, icon, &bounds);
    }
    // Pops the clip even when no icon was drawn, since the push was unconditional.
    gtk_snapshot_pop(snapshot);
    const float widths[4] = {0.8f, 0.8f, 0.8f, 0.8f};
    const GdkRGBA outline{1, 1, 1, 0.38f};
    const GdkRGBA colors[4] = {outline, outline, outline, outline};
    gtk_snapshot_append_border(snapshot, &shape, widths, colors);
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
    if (id == propSize) {
        g_value_set_double(value, OSTREL_LOGO(object)->size);
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
    if (id == propSize) {
        setLogoSize(OSTREL_LOGO(object), g_value_get_double(value));
    } else {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
    }
}

} // namespace

GtkWidget* newLogo(double size) {
    return GTK_WIDGET(g_object_new(OSTREL_TYPE_LOGO, "size", size, nullptr));
}

void setLogoSize(Ostrel* logo, double size) {
    // An unchanged size causes neither a layout pass nor a notification.
    if (logo->size != size) {
        logo->size = size;
        gtk_widget_queue_resize(GTK_WIDGET(logo));
        g_object_notify_by_pspec(G_OBJECT(logo), properties[propSize]);
    }
}

} // namespace ostrel

static void ostrel_class_init(OstrelClass* klass) {
    auto* objectClass = G_OBJECT_CLASS(klass);
    objectClass->get_property = ostrel::getProperty;
    objectClass->set_property = ostrel::setProperty;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    widgetClass->measure = ostrel::measure;
    widgetClass->snapshot = ostrel::snapshot;
    // Explicit notification leaves the signal to setLogoSize, which sends it only for a real
    // change. The default of 68 must match the value set in ostrel_init.
    ostrel::properties[ostrel::propSize] =
        g_param_spec_double("size", nullptr, nullptr, 0, 1024, 68,
                            static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_EXPLICIT_NOTIFY));
    g_object_class_install_properties(objectClass, ostrel::propCount, ostrel::properties);
    gtk_widget_class_set_css_name(widgetClass, "logo");
    gtk_widget_class_set_accessible_role(widgetClass, GTK_ACCESSIBLE_ROLE_PRESENTATION);
}

static void ostrel_init(Ostrel* self) {
    self->size = 68;
    gtk_accessible_update_state(GTK_ACCESSIBLE(self), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
}
