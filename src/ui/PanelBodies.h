// The bodies of the settings, downloads and publishing panels, each built for one card.
#pragma once

#include <memory>
#include <utility>

#include <gtk/gtk.h>

#include "base/Subscription.h"
#include "session/Workspace.h"
#include "ui/PanelServices.h"

namespace ostrel {

GtkWidget* newSettingsPanel(const std::shared_ptr<Workspace>& session, const PanelServices& services);
GtkWidget* newDownloadsPanel(const PanelServices& services);
GtkWidget* newPublishPanel();

// "Debian GNU/Linux 12 (bookworm) · x86_64": the PRETTY_NAME of os-release and the machine architecture.
std::string systemDescription();
// The about line of the settings panel for a zoom factor.
std::string zoomLine(const std::string& system, double zoom);

// Ends `subscription` when `widget` is disposed, so no model reaches a dying body.
inline void keepUntilDisposed(GtkWidget* widget, Subscription subscription) {
    auto* held = new Subscription(std::move(subscription));
    g_signal_connect_data(
        widget, "destroy",
        G_CALLBACK(+[](GtkWidget*, gpointer data) { static_cast<Subscription*>(data)->reset(); }), held,
        [](gpointer data, GClosure*) { delete static_cast<Subscription*>(data); }, GConnectFlags(0));
}

} // namespace ostrel
