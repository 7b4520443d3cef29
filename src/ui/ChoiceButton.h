// A toggle button that is one choice of several, as assistive technology knows it: a radio button whose
// checked state follows the button's own.
#pragma once

#include <gtk/gtk.h>

namespace ostrel {

// A toggle button labelled `label` with the radio role; put it in a group with gtk_toggle_button_set_group.
GtkWidget* newChoiceButton(const char* label);
// Tells assistive technology whether `button` is the chosen one; call it whenever the button toggles.
void showChecked(GtkToggleButton* button);

} // namespace ostrel
