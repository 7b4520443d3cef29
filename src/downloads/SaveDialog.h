// The save question of a download: GTK's native file chooser in save mode, modal for the owner's window.
#pragma once

#include <filesystem>
#include <string>

#include <gtk/gtk.h>

#include "downloads/Transfers.h"

namespace ostrel {

class SaveDialog {
public:
    // Starts in the XDG download folder with a free name made from `name` filled in; answers the chosen
    // local path, or none when the user cancelled or chose a place that is not a local file. A chosen
    // file that exists is never answered (an existing file is never replaced): the question is asked
    // again in the same folder, saying so. Answers exactly once.
    static void ask(GtkWindow* parent, const std::string& name, Transfers::Answer answer);

    // `name` when nothing in `folder` has it, else the first free "stem (2).ext", "stem (3).ext"...
    // (a ".tar" before the extension stays with it).
    static std::string freeName(const std::filesystem::path& folder, const std::string& name);
};

} // namespace ostrel
