/*
 * Shows or hides one child by driving a progress value between 0 and 1. setRevealed records the
 * wanted end and starts a spring, whose steps go through apply; that stores the progress, updates
 * visibility and opacity, and asks for a new layout or a redraw. Measuring, allocation and drawing
 * then derive everything from the stored progress, the kind and the extent. The kind decides the
 * cost of a step: slide changes the layout, while zoom changes only the picture.
 */
#include "ui/Reveal.h"

#include <algorithm>
#include <new>

#include "ui/Motion.h"

struct _OstrelReveal {
    GtkWidget parent_instance;
    GtkWidget* child;
    // C++ state, constructed in init and destroyed in finalize.
    struct State {
        ostrel::RevealKind kind = ostrel::RevealKind::slide;
        ostrel::Spring spring = ostrel::springs::sidebar;
        ostrel::Motion motion;
        double extent = 0;
        // The raw value of the spring, which may pass beyond 0 or 1; drawing and sizing go through
        // shownFraction, which clamps it.
        double progress = 0;
        // The state last asked for. It changes at once, while progress follows, so during a
        // closing motion it is false and progress is still above 0.
        bool revealed = false;
    } * state;
};

G_DEFINE_FINAL_TYPE(OstrelReveal, ostrel_reveal, GTK_TYPE_WIDGET)

namespace ostrel {
namespace {

// A positive extent wins; otherwise the child's natural width is measured afresh, so it follows
// changes in the child's content. Without a child the result is the stored extent.
double childExtent(OstrelReveal* self) {
    if (self->state->extent > 0 || self->child == nullptr) {
        return self->state->extent;
    }
    int natural = 0;
    gtk_widget_measure(self->child, GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &natural, nullptr, nullptr);
    return natural;
}

double shownFraction(OstrelReveal* self) {
    return std::clamp(self->state->progress, 0.0, 1.0);
}

void apply(OstrelReveal* self, double progress) {
    self->state->progress = progress;
    GtkWidget* widget = GTK_WIDGET(self);
    // While closing, the widget stays visible until progress reaches 0, or the motion could not be
    // seen. While opening, it stays visible even at progress 0, because hiding it there would
    // unmap it.
    gtk_widget_set_visible(widget, self->state->revealed || progress > 0);
    if (self->child != nullptr) {
        gtk_widget_set_opacity(self->child, shownFraction(self));
    }
    // A slide changes the width the parent has to give, so it needs a new layout; a zoom keeps its
    // size and only needs drawing again.
    if (self->state->kind == RevealKind::slide) {
        gtk_widget_queue_resize(widget);
    } else {
        gtk_widget_queue_draw(widget);
    }
}

void measure(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum, int* natural,
             int* minimumBaseline, int* naturalBaseline) {
    auto* self = OSTREL_REVEAL(widget);
    *minimum = *natural = 0;
    if (self->child == nullptr) {
        return;
    }
    // Minimum equals natural, so the parent cannot squeeze the slide below its current step. An
    // extent of 240 at progress 0.25 gives 60; adding 0.5 rounds to the nearest whole unit.
    if (self->state->kind == RevealKind::slide && orientation == GTK_ORIENTATION_HORIZONTAL) {
        *minimum = *natural = static_cast<int>(childExtent(self) * shownFraction(self) + 0.5);
        return;
    }
    // Height is measured for the child's full width, not the partial width of the moment;
    // otherwise wrapped text would change height during the slide.
    if (self->state->kind == RevealKind::slide) {
        forSize = static_cast<int>(childExtent(self));
    }
    gtk_widget_measure(self->child, orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
}

void sizeAllocate(GtkWidget* widget, int width, int height, int baseline) {
    auto* self = OSTREL_REVEAL(widget);
    if (self->child == nullptr) {
        return;
    }
    if (self->state->kind == RevealKind::zoom) {
        gtk_widget_allocate(self->child, width, height, baseline, nullptr);
        return;
    }
    // The child keeps its full width and slides: its trailing edge is the container's trailing edge.
    const int extent = static_cast<int>(childExtent(self));
    const bool rtl = gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL;
    // With a width of 60 and an extent of 240 the child starts at -180, so its last 60 units are
    // in view. From right to left the trailing edge is the left one, hence 0.
    const float x = rtl ? 0.f : static_cast<float>(width - extent);
    graphene_point_t origin = GRAPHENE_POINT_INIT(x, 0);
    gtk_widget_allocate(self->child, extent, height, baseline, gsk_transform_translate(nullptr, &origin));
}

void snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
    auto* self = OSTREL_REVEAL(widget);
    if (self->child == nullptr) {
        return;
    }
    if (self->state->kind == RevealKind::slide) {
        const graphene_rect_t bounds =
            GRAPHENE_RECT_INIT(0, 0, static_cast<float>(gtk_widget_get_width(widget)),
                               static_cast<float>(gtk_widget_get_height(widget)));
        // The child is wider than the container during a slide, and without the clip it would draw
        // over its neighbour.
        gtk_snapshot_push_clip(snapshot, &bounds);
        gtk_widget_snapshot_child(widget, self->child, snapshot);
        gtk_snapshot_pop(snapshot);
        return;
    }
    // Runs from 0.98 when hidden to 1 when shown, with 0.99 halfway. Moving the origin to the
    // centre, scaling and moving back keeps the centre fixed; the child's allocation does not
    // change.
    const float scale = static_cast<float>(0.98 + 0.02 * shownFraction(self));
    const float cx = gtk_widget_get_width(widget) / 2.f;
    const float cy = gtk_widget_get_height(widget) / 2.f;
    gtk_snapshot_save(snapshot);
    graphene_point_t centre = GRAPHENE_POINT_INIT(cx, cy);
    gtk_snapshot_translate(snapshot, &centre);
    gtk_snapshot_scale(snapshot, scale, scale);
    centre = GRAPHENE_POINT_INIT(-cx, -cy);
    gtk_snapshot_translate(snapshot, &centre);
    gtk_widget_snapshot_child(widget, self->child, snapshot);
    gtk_snapshot_restore(snapshot);
}

void dispose(GObject* object) {
    auto* self = OSTREL_REVEAL(object);
    // The spring callback holds a bare pointer to the widget, so it stops first. The child must be
    // unparented before the widget is finalized, and clearing the pointer makes a repeated dispose
    // harmless.
    self->state->motion.stop();
    g_clear_pointer(&self->child, gtk_widget_unparent);
    G_OBJECT_CLASS(ostrel_reveal_parent_class)->dispose(object);
}

void finalize(GObject* object) {
    delete OSTREL_REVEAL(object)->state;
    G_OBJECT_CLASS(ostrel_reveal_parent_class)->finalize(object);
}

} // namespace

GtkWidget* newReveal(RevealKind kind, Spring spring) {
    auto* self = OSTREL_REVEAL(g_object_new(OSTREL_TYPE_REVEAL, nullptr));
    self->state->kind = kind;
    self->state->spring = spring;
    return GTK_WIDGET(self);
}

// Replaces the child: the old one is unparented, and null just empties the container. The new one
// takes the current opacity, so swapping during a motion does not flash it at full strength.
void setRevealChild(OstrelReveal* self, GtkWidget* child) {
    g_clear_pointer(&self->child, gtk_widget_unparent);
    if (child != nullptr) {
        self->child = child;
        gtk_widget_set_parent(child, GTK_WIDGET(self));
        gtk_widget_set_opacity(child, shownFraction(self));
    }
    gtk_widget_queue_resize(GTK_WIDGET(self));
}

void setRevealExtent(OstrelReveal* self, double extent) {
    if (self->state->extent != extent) {
        self->state->extent = extent;
        gtk_widget_queue_resize(GTK_WIDGET(self));
    }
}

void setRevealed(OstrelReveal* self, bool shown) {
    if (self->state->revealed == shown) {
        return;
    }
    self->state->revealed = shown;
    // A hidden widget is never mapped, so it must be made visible before the check below;
    // otherwise an opening would skip its spring.
    gtk_widget_set_visible(GTK_WIDGET(self), true);
    // An unmapped container (a window not yet shown) takes the new state at once.
    if (!gtk_widget_get_mapped(GTK_WIDGET(self))) {
        self->state->motion.stop();
        apply(self, shown ? 1 : 0);
        return;
    }
    // Starts from the current progress, so reversing halfway turns back from there instead of
    // jumping to an end.
    self->state->motion.spring(GTK_WIDGET(self), self->state->progress, shown ? 1 : 0, self->state->spring,
                               [self](double value) { apply(self, value); });
}

bool revealed(OstrelReveal* self) {
    return self->state->revealed;
}

} // namespace ostrel

static void ostrel_reveal_class_init(OstrelRevealClass* klass) {
    auto* objectClass = G_OBJECT_CLASS(klass);
    objectClass->dispose = ostrel::dispose;
    objectClass->finalize = ostrel::finalize;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    widgetClass->measure = ostrel::measure;
    widgetClass->size_allocate = ostrel::sizeAllocate;
    widgetClass->snapshot = ostrel::snapshot;
    gtk_widget_class_set_css_name(widgetClass, "reveal");
    gtk_widget_class_set_accessible_role(widgetClass, GTK_ACCESSIBLE_ROLE_GENERIC);
}

static void ostrel_reveal_init(OstrelReveal* self) {
    self->state = new _OstrelReveal::State();
    // Starts hidden, in step with progress 0 and revealed false; the first setRevealed(true) makes
    // it visible.
    gtk_widget_set_visible(GTK_WIDGET(self), false);
}
