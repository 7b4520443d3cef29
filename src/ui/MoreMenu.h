// The title strip's more menu: find, the public link, publishing, the remaining pages, zoom and settings,
// each entry a window or application action (their enabled states come from the actions).
#pragma once

#include <gio/gio.h>

#include "webkit/GObjectPtr.h"

namespace ostrel {

// The entries for a page at `zoom` (the reset entry names it).
GObjectPtr<GMenu> moreMenu(double zoom);

} // namespace ostrel
