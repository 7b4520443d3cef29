/*
 * Turns the text of a search field into a list of destination buttons and opens the chosen one
 * through the window's `win.go` action. A new query rebuilds the choices and their buttons
 * together, while the arrow keys only move the shared index and restyle the existing rows.
 * Activating the field opens the choice at the index; a click opens the path stored on the clicked
 * row. Choices and buttons must keep the same length and order, since one index serves both.
 */
#include "ui/Palette.h"
#include "ui/DecorativeIcon.h"

#include <vector>

#include "site/PaletteChoices.h"
#include "ui/Shortcuts.h"
#include "ui/Symbols.h"
#include "ui/UiResources.h"
#include "ui/ViewMembers.h"

namespace {

struct Members {
    void dispose(OstrelPalette*) {}

    std::vector<ostrel::PaletteChoice> choices;
    std::vector<GtkWidget*> buttons; // unowned: children of the rows box
    // Position in both vectors, back to 0 with each rebuild.
    std::size_t index = 0;
};

} // namespace

struct _OstrelPalette {
    AdwBin parent_instance;
    GtkWidget* searchRow;
    GtkWidget* field;
    GtkWidget* clear;
    GtkWidget* close;
    GtkWidget* rows;
    Members* members;
};

G_DEFINE_FINAL_TYPE(OstrelPalette, ostrel_palette, ADW_TYPE_BIN)

using Lifetime =
    ostrel::ViewMembers<OstrelPalette, Members, &OstrelPalette::members, &ostrel_palette_parent_class>;

namespace {

void go(OstrelPalette* self, const std::string& path) {
    // The action is looked up from the palette upwards through its parents, so the palette must
    // sit inside a window that provides it. The "s" makes the path a string parameter.
    gtk_widget_activate_action(GTK_WIDGET(self), "win.go", "s", path.c_str());
}

// The trailing mark of a row: the return key on the selected row, the shortcut digit of a main section.
void showTrailing(OstrelPalette* self) {
    // Goes over every row, so the previous index need not be known. When the index moves from 0 to
    // 1, row 0 loses its class and return mark and gets back its digit, if it has one.
    for (std::size_t i = 0; i < self->members->buttons.size(); ++i) {
        GtkWidget* button = self->members->buttons[i];
        bool selected = i == self->members->index;
        if (selected) {
            gtk_widget_add_css_class(button, "selected");
        } else {
            gtk_widget_remove_css_class(button, "selected");
        }
        gtk_accessible_update_state(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_STATE_SELECTED, selected, -1);
        auto* trailing = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(button), "trailing"));
        auto* digit = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(button), "digit"));
        gtk_widget_set_visible(trailing, selected);
        if (digit != nullptr) {
            gtk_widget_set_visible(digit, !selected);
        }
    }
}

void onRowClicked(GtkButton* button, OstrelPalette* self) {
    // The path comes from the row itself, so a click works whatever row the index points at.
    auto* path = static_cast<const char*>(g_object_get_data(G_OBJECT(button), "path"));
    go(self, path);
}

// Builds one row and attaches to its button what the handlers need later: the path, the return
// mark and the digit. The new button has a floating reference, which the rows box takes when the
// row is appended.
GtkWidget* rowFor(OstrelPalette* self, const ostrel::PaletteChoice& choice) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    std::string iconName(ostrel::Symbols::icon(choice.symbol));
    GtkWidget* icon = ostrel::newDecorativeIcon(iconName.c_str());
    gtk_widget_set_size_request(icon, 22, -1);
    gtk_box_append(GTK_BOX(box), icon);
    GtkWidget* label = gtk_label_new(choice.label.c_str());
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_hexpand(label, TRUE);
    gtk_widget_add_css_class(label, "ostrel-palette-label");
    gtk_box_append(GTK_BOX(box), label);
    std::string returnIcon(ostrel::Symbols::icon("return"));
    GtkWidget* trailing = ostrel::newDecorativeIcon(returnIcon.c_str());
    gtk_widget_add_css_class(trailing, "dim-label");
    gtk_box_append(GTK_BOX(box), trailing);
    GtkWidget* digit = nullptr;
    // The lookup key is the full action text: a path of /x asks for the shortcut of win.go('/x').
    std::string shortcut = ostrel::Shortcuts::text("win.go('" + choice.path + "')");
    if (choice.mainPosition && !shortcut.empty()) {
        digit = gtk_label_new(shortcut.c_str());
        gtk_widget_add_css_class(digit, "dim-label");
        gtk_box_append(GTK_BOX(box), digit);
    }
    // An item of the palette's list to assistive technology, chosen from the field with the arrow keys.
    auto* button =
        GTK_WIDGET(g_object_new(GTK_TYPE_BUTTON, "accessible-role", GTK_ACCESSIBLE_ROLE_LIST_ITEM, nullptr));
    gtk_button_set_child(GTK_BUTTON(button), box);
    gtk_widget_set_size_request(button, -1, 40);
    gtk_widget_add_css_class(button, "flat");
    gtk_widget_add_css_class(button, "ostrel-palette-row");
    // The button's child is a box, not a plain text, so its accessible name is set explicitly.
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                   choice.label.c_str(), -1);
    // The button owns a copy, freed along with it, so the path does not depend on the choices
    // vector, which is replaced on each query.
    g_object_set_data_full(G_OBJECT(button), "path", g_strdup(choice.path.c_str()), g_free);
    // These two need no free function: both widgets sit inside the button and live as long as it
    // does. A row without a digit stores null, which showTrailing checks for.
    g_object_set_data(G_OBJECT(button), "trailing", trailing);
    g_object_set_data(G_OBJECT(button), "digit", digit);
    g_signal_connect(button, "clicked", G_CALLBACK(onRowClicked), self);
    return button;
}

void showChoices(OstrelPalette* self) {
    const char* query = gtk_editable_get_text(GTK_EDITABLE(self->field));
    Members& members = *self->members;
    members.choices = ostrel::PaletteChoices::of(query);
    members.index = 0;
    // These pointers are unowned, so they are dropped before the removal below can destroy their
    // widgets.
    members.buttons.clear();
    // Empties the box by its children rather than by the button list, because the caption is a
    // child too but is not in that list.
    while (GtkWidget* child = gtk_widget_get_first_child(self->rows)) {
        gtk_box_remove(GTK_BOX(self->rows), child);
    }
    bool typed = *query != '\0';
    for (std::size_t i = 0; i < members.choices.size(); ++i) {
        // The caption goes between the first row and the rest: three choices for a typed query
        // give row, caption, row, row. A single choice gets no caption, and neither does an empty
        // query. As it is not added to the buttons, the index still matches the choices.
        if (typed && i == 1) {
            GtkWidget* caption = gtk_label_new("直接前往");
            gtk_label_set_xalign(GTK_LABEL(caption), 0);
            gtk_widget_add_css_class(caption, "caption");
            gtk_widget_add_css_class(caption, "dim-label");
            gtk_widget_add_css_class(caption, "ostrel-palette-caption");
            gtk_box_append(GTK_BOX(self->rows), caption);
        }
        GtkWidget* row = rowFor(self, members.choices[i]);
        members.buttons.push_back(row);
        gtk_box_append(GTK_BOX(self->rows), row);
    }
    gtk_widget_set_visible(self->clear, typed);
    // Comes last because new rows start with both the return mark and the digit visible; this pass
    // leaves one of them at most.
    showTrailing(self);
}

void onQueryChanged(GtkEditable*, OstrelPalette* self) {
    showChoices(self);
}

void onActivate(GtkEntry*, OstrelPalette* self) {
    const Members& members = *self->members;
    // With no choices the index is still 0, so this check keeps the lookup inside the vector.
    if (members.index < members.choices.size()) {
        go(self, members.choices[members.index].path);
    }
}

gboolean onKeyPressed(GtkEventControllerKey*, guint keyval, guint, GdkModifierType, OstrelPalette* self) {
    Members& members = *self->members;
    if (keyval == GDK_KEY_Down || keyval == GDK_KEY_KP_Down) {
        members.index = ostrel::PaletteChoices::next(members.index, members.choices.size());
    } else if (keyval == GDK_KEY_Up || keyval == GDK_KEY_KP_Up) {
        members.index = ostrel::PaletteChoices::previous(members.index, members.choices.size());
    } else {
        // Other keys pass on, so typing still reaches the field; the arrows are consumed by the
        // TRUE below.
        return FALSE;
    }
    showTrailing(self);
    return TRUE;
}

void onClear(GtkButton*, OstrelPalette* self) {
    // Leaves the rows alone here; rebuilding them is the job of onQueryChanged. Focus then returns
    // to the field, since the click may have moved it to the button.
    gtk_editable_set_text(GTK_EDITABLE(self->field), "");
    gtk_widget_grab_focus(self->field);
}

void onMap(GtkWidget*, OstrelPalette* self) {
    // Done on map rather than in init, when the palette is not yet in a shown window; it also
    // repeats each time the palette is shown again.
    gtk_widget_grab_focus(self->field);
}

} // namespace

static void ostrel_palette_class_init(OstrelPaletteClass* klass) {
    ostrel::UiResources::ensure();
    Lifetime::install(G_OBJECT_CLASS(klass));
    auto* widget = GTK_WIDGET_CLASS(klass);
    gtk_widget_class_set_accessible_role(widget, GTK_ACCESSIBLE_ROLE_GENERIC);
    gtk_widget_class_set_template_from_resource(widget, "/com/vemo/Ostrel/Palette.ui");
    gtk_widget_class_bind_template_child(widget, OstrelPalette, searchRow);
    gtk_widget_class_bind_template_child(widget, OstrelPalette, field);
    gtk_widget_class_bind_template_child(widget, OstrelPalette, clear);
    gtk_widget_class_bind_template_child(widget, OstrelPalette, close);
    gtk_widget_class_bind_template_child(widget, OstrelPalette, rows);
    // Callbacks are registered under their C++ function names, so renaming one means changing the
    // template too.
    gtk_widget_class_bind_template_callback(widget, onQueryChanged);
    gtk_widget_class_bind_template_callback(widget, onActivate);
    gtk_widget_class_bind_template_callback(widget, onKeyPressed);
    gtk_widget_class_bind_template_callback(widget, onClear);
}

static void ostrel_palette_init(OstrelPalette* self) {
    // The members must exist before the template, whose callbacks read them.
    Lifetime::create(self);
    gtk_widget_init_template(GTK_WIDGET(self));
    g_signal_connect(self, "map", G_CALLBACK(onMap), self);
    // Fills the rows for the field's initial text, so the list does not wait for the first
    // keystroke.
    showChoices(self);
}

GtkWidget* ostrel_palette_new() {
    return GTK_WIDGET(g_object_new(OSTREL_TYPE_PALETTE, nullptr));
}

// Also 0 when there are no rows, so check the row count before relying on it.
std::size_t ostrel_palette_get_index(OstrelPalette* self) {
    return self->members->index;
}

std::size_t ostrel_palette_get_row_count(OstrelPalette* self) {
    // Counts the choices, so the caption is not included.
    return self->members->choices.size();
}
