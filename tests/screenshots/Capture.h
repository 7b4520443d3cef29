// Writes what the X server shows of a window, popovers and menus over it included, to a PNG file.
#pragma once

#include <string>

#include <gtk/gtk.h>

namespace ostrel::screenshots {

// Answers whether the file was written.
bool capture(GtkWindow* window, const std::string& path);

} // namespace ostrel::screenshots
