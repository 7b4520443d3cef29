/*
 * Styles a display with three separate GTK providers: a base sheet that stays, and a dark and a
 * high-contrast sheet that come and go with the display's AdwStyleManager. install() builds them
 * once, hands them to the display and runs follow(), which then runs again whenever either
 * property notifies. The flags in Providers record which optional sheets are on the display, so
 * show() touches the display only when one changes.
 */
#include "ui/StyleKit.h"

#include <adwaita.h>

#include "session/GObjectPtr.h"

extern "C" void ostrel_ui_register_resource(void);

namespace ostrel {
namespace {

struct Providers {
    GObjectPtr<GtkCssProvider> base;
    GObjectPtr<GtkCssProvider> dark;
    GObjectPtr<GtkCssProvider> contrast;
    GdkDisplay* display; // unowned: providers live as long as the process
    bool darkShown = false;
    bool contrastShown = false;
};

GObjectPtr<GtkCssProvider> provider(const char* resource) {
    auto css = GObjectPtr<GtkCssProvider>::adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_resource(css.get(), resource);
    return css;
}

// `shown` is the caller's own flag, updated here, so it must be the one that belongs to `css`.
void show(Providers& providers, GtkCssProvider* css, bool& shown, bool wanted, guint priority) {
    if (shown == wanted) {
        return;
    }
    shown = wanted;
    if (wanted) {
        gtk_style_context_add_provider_for_display(providers.display, GTK_STYLE_PROVIDER(css), priority);
    } else {
        gtk_style_context_remove_provider_for_display(providers.display, GTK_STYLE_PROVIDER(css));
    }
}

void follow(AdwStyleManager* manager, GParamSpec*, gpointer data) {
    auto& providers = *static_cast<Providers*>(data);
    // With both sheets on, contrast (+2) wins over dark (+1), and dark wins over the base.
    show(providers, providers.dark.get(), providers.darkShown, adw_style_manager_get_dark(manager),
         GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
    show(providers, providers.contrast.get(), providers.contrastShown,
         adw_style_manager_get_high_contrast(manager), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
}

} // namespace

void StyleKit::registerResources() {
    static const bool registered = [] {
        ostrel_ui_register_resource();
        return true;
    }();
    (void)registered;
}

void StyleKit::install(GdkDisplay* display) {
    if (display == nullptr || g_object_get_data(G_OBJECT(display), "ostrel-style-kit") != nullptr) {
        return;
    }
    // Must come before provider(), which loads the sheets from these resources.
    registerResources();
    auto* providers = new Providers{
        .base = provider("/org/ostrel/Ostrel/style-kit.css"),
        .dark = provider("/org/ostrel/Ostrel/style-kit-dark.css"),
        .contrast = provider("/org/ostrel/Ostrel/style-kit-hc.css"),
        .display = display,
    };
    // The key is also the mark that the check at the top looks for.
    g_object_set_data_full(G_OBJECT(display), "ostrel-style-kit", providers,
                           [](gpointer data) { delete static_cast<Providers*>(data); });
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(providers->base.get()),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    AdwStyleManager* manager = adw_style_manager_get_for_display(display);
    g_signal_connect(manager, "notify::dark", G_CALLBACK(follow), providers);
    g_signal_connect(manager, "notify::high-contrast", G_CALLBACK(follow), providers);
    // notify reports only changes, so a display that is already dark needs this first call.
    follow(manager, nullptr, providers);
}

} // namespace ostrel
