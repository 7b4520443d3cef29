// The application's GObject: libadwaita's application with a say in its D-Bus registration, so that
// objects of its own (the desktop search provider) are exported on its connection before its name is
// taken and a call that started the process finds them there.
#pragma once

#include <functional>

#include <adwaita.h>

G_BEGIN_DECLS

#define OSTREL_TYPE_BUS_APPLICATION (ostrel_bus_application_get_type())
G_DECLARE_FINAL_TYPE(OstrelBusApplication, ostrel_bus_application, OSTREL, BUS_APPLICATION, AdwApplication)

G_END_DECLS

namespace ostrel {

struct BusExports {
    // Called with the application's connection and object path while it registers; answers false (with
    // `error` set) to fail the registration.
    std::function<bool(GDBusConnection* connection, const char* path, GError** error)> registered;
    // Called when the application leaves the bus.
    std::function<void()> unregistered;
};

} // namespace ostrel

// A new application (transfer full).
GtkApplication* ostrel_bus_application_new(const char* id, GApplicationFlags flags,
                                           ostrel::BusExports exports);
