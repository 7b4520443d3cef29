// Installs the style kit on a display: the stylesheet, its dark variant while the appearance is dark and
// its opaque variant while high contrast is on (which also stands for reduced transparency here).
#pragma once

#include <gdk/gdk.h>

namespace ostrel {

struct StyleKit {
    // Registers the resources of the views (templates, stylesheets, logo); safe to call again.
    static void registerResources();
    // Once per display; later calls do nothing.
    static void install(GdkDisplay* display);
};

} // namespace ostrel
