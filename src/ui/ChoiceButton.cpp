/*
 * Builds a toggle button that is exposed as a radio button and copies its active flag into the
 * accessible checked state.
 */
#include "ui/ChoiceButton.h"

namespace ostrel {

GtkWidget* newChoiceButton(const char* label) {
    GtkWidget* button = GTK_WIDGET(g_object_new(GTK_TYPE_TOGGLE_BUTTON, "label", label, "accessible-role",
                                                GTK_ACCESSIBLE_ROLE_RADIO, nullptr));
    // Publishes the initial unchecked state, since no toggle has happened yet that would make a
    // caller do it.
    showChecked(GTK_TOGGLE_BUTTON(button));
    return button;
}

void showChecked(GtkToggleButton* button) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_STATE_CHECKED,
                                gtk_toggle_button_get_active(button) ? GTK_ACCESSIBLE_TRISTATE_TRUE
                                                                     : GTK_ACCESSIBLE_TRISTATE_FALSE,
                                -1);
}

} // namespace ostrel
