/*
 * Draws a thin gradient bar whose length follows a fraction held in a heap-allocated state block.
 * setProgress stores the floored and clamped target, then either jumps to it or starts a Motion
 * whose callback writes the shown fraction and queues a redraw. The snapshot reads only that shown
 * fraction, so target and picture differ while an ease runs. Init creates the state, dispose stops
 * the motion, and finalize frees the state.
 */
#include "ui/ProgressLine.h"

#include <algorithm>

#include "ui/Motion.h"

struct _OstrelProgressLine {
    GtkWidget parent_instance;
    struct State {
        ostrel::Motion motion;
        // The last fraction asked for, after flooring; it starts below the floor, so a first call
        // with 0 still counts as a change.
        double target = 0;
        double shown = 0;
    } * state;
};

G_DEFINE_FINAL_TYPE(OstrelProgressLine, ostrel_progress_line, GTK_TYPE_WIDGET)

namespace ostrel {
namespace {

// A load at 0 already shows a stub: 0.035 of an 800-wide line is 28.
constexpr double least = 0.035;
constexpr unsigned easeMilliseconds = 160;

// Asks for no width, leaving the length to the parent; the height of 2 matches the rectangle drawn
// in snapshot.
void measure(GtkWidget*, GtkOrientation orientation, int, int* minimum, int* natural, int*, int*) {
    *minimum = *natural = orientation == GTK_ORIENTATION_VERTICAL ? 2 : 0;
}

void snapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
    auto* self = OSTREL_PROGRESS_LINE(widget);
    const float width = static_cast<float>(gtk_widget_get_width(widget) * self->state->shown);
    if (width <= 0) {
        return;
    }
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, width, 2);
    GskRoundedRect capsule;
    gsk_rounded_rect_init_from_rect(&capsule, &bounds, 1);
    // The colours sky, orbit and violet of the style kit.
    const GskColorStop stops[] = {
        {0.0f, {0.23f, 0.61f, 1.0f, 1.0f}},
        {0.5f, {0.37f, 0.31f, 0.92f, 1.0f}},
        {1.0f, {0.60f, 0.39f, 1.0f, 1.0f}},
    };
    gtk_snapshot_push_rounded_clip(snapshot, &capsule);
    const graphene_point_t start = GRAPHENE_POINT_INIT(0, 0);
    // The gradient ends at the drawn width rather than the widget's, so a short bar still runs
    // through all three colours.
    const graphene_point_t end = GRAPHENE_POINT_INIT(width, 0);
    gtk_snapshot_append_linear_gradient(snapshot, &bounds, &start, &end, stops, G_N_ELEMENTS(stops));
    gtk_snapshot_pop(snapshot);
}

void dispose(GObject* object) {
    // The motion callback holds a bare pointer to the line, so it has to stop before teardown goes
    // on. The state itself stays until finalize because dispose can run more than once.
    OSTREL_PROGRESS_LINE(object)->state->motion.stop();
    G_OBJECT_CLASS(ostrel_progress_line_parent_class)->dispose(object);
}

void finalize(GObject* object) {
    delete OSTREL_PROGRESS_LINE(object)->state;
    G_OBJECT_CLASS(ostrel_progress_line_parent_class)->finalize(object);
}

} // namespace

void setProgress(OstrelProgressLine* line, double progress) {
    // 0.01 becomes 0.035, 0.5 stays, and 1.2 becomes 1.
    const double target = std::clamp(std::max(progress, least), 0.0, 1.0);
    auto* state = line->state;
    if (target == state->target) {
        return;
    }
    state->target = target;
    if (!gtk_widget_get_mapped(GTK_WIDGET(line))) {
        state->motion.stop();
        state->shown = target;
        gtk_widget_queue_draw(GTK_WIDGET(line));
        return;
    }
    // Starts from what is drawn now, so a new value arriving in mid-ease continues without a jump.
    state->motion.easeOut(GTK_WIDGET(line), state->shown, target, easeMilliseconds, [line](double value) {
        line->state->shown = value;
        gtk_widget_queue_draw(GTK_WIDGET(line));
    });
}

double progressShown(OstrelProgressLine* line) {
    return line->state->shown;
}

} // namespace ostrel

static void ostrel_progress_line_class_init(OstrelProgressLineClass* klass) {
    G_OBJECT_CLASS(klass)->dispose = ostrel::dispose;
    G_OBJECT_CLASS(klass)->finalize = ostrel::finalize;
    auto* widgetClass = GTK_WIDGET_CLASS(klass);
    widgetClass->measure = ostrel::measure;
    widgetClass->snapshot = ostrel::snapshot;
    gtk_widget_class_set_css_name(widgetClass, "progressline");
    gtk_widget_class_set_accessible_role(widgetClass, GTK_ACCESSIBLE_ROLE_PRESENTATION);
}

static void ostrel_progress_line_init(OstrelProgressLine* self) {
    self->state = new _OstrelProgressLine::State();
    gtk_widget_set_can_target(GTK_WIDGET(self), FALSE);
    gtk_widget_set_valign(GTK_WIDGET(self), GTK_ALIGN_START);
}
