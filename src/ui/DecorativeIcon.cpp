/*
 * Creates an icon image and marks it hidden in the accessibility tree, leaving its visibility on
 * screen unchanged.
 */
#include "ui/DecorativeIcon.h"

namespace ostrel {

GtkWidget* newDecorativeIcon(const char* iconName) {
    GtkWidget* image = gtk_image_new_from_icon_name(iconName);
    gtk_accessible_update_state(GTK_ACCESSIBLE(image), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    return image;
}

} // namespace ostrel
