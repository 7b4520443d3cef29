// The GResource of the window's templates and stylesheet.
#pragma once

namespace ostrel::UiResources {

// Where the resource lives; also the application's resource base path, so that libadwaita finds
// style.css there.
inline constexpr const char* basePath = "/com/vemo/Ostrel";

// Registers the resource once; every view's class setup calls this before it loads its template.
void ensure();

} // namespace ostrel::UiResources
