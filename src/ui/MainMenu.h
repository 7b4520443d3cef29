// The application's whole menu, built once from the action table: six menus with every command, its
// separator groups and its tag, and the site's destinations with their icons.
#pragma once

#include <gio/gio.h>

#include "webkit/GObjectPtr.h"

namespace ostrel::MainMenu {

// The name of the integer attribute that carries an item's command tag.
inline constexpr const char* tagAttribute = "tag";

GObjectPtr<GMenuModel> build();

} // namespace ostrel::MainMenu
