// An icon beside a text that says the same: assistive technology skips it (GTK would speak "GtkImage").
#pragma once

#include <gtk/gtk.h>

namespace ostrel {

GtkWidget* newDecorativeIcon(const char* iconName);

} // namespace ostrel
