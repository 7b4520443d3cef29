// The save question of a download: GTK's native file chooser in save mode, modal for the owner's window.
#pragma once

#include <string>

#include <gtk/gtk.h>

#include "downloads/Transfers.h"

namespace ostrel {

class SaveDialog {
public:
    // Starts in the XDG download folder with `name` filled in; answers the chosen local path, or none when
    // the user cancelled or chose a place that is not a local file. Answers exactly once.
    static void ask(GtkWindow* parent, const std::string& name, Transfers::Answer answer);
};

} // namespace ostrel
