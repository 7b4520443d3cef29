// The logo view `Ostrel`: the product icon at any size, clipped to a rounded square, outlined and
// shadowed; hidden from assistive technology. A missing icon leaves the empty outlined square.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS
#define OSTREL_TYPE_LOGO (ostrel_get_type())
G_DECLARE_FINAL_TYPE(Ostrel, ostrel, OSTREL, LOGO, GtkWidget)
G_END_DECLS

namespace ostrel {

// The icon's place among the application's resources.
inline constexpr const char* logoResource = "/com/vemo/Ostrel/Ostrel.svg";

GtkWidget* newLogo(double size);
void setLogoSize(Ostrel* logo, double size);

} // namespace ostrel
