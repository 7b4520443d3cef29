/*
 * Subclasses AdwApplication so that the callbacks in BusExports run inside GApplication's D-Bus
 * registration. The callbacks are stored right after construction, before the caller can register
 * the application. Registering runs the parent and then the callback; unregistering runs them in
 * the opposite order.
 */
#include "app/BusApplication.h"

struct _OstrelBusApplication {
    AdwApplication parent;
    ostrel::BusExports* exports; // owned
};

G_DEFINE_FINAL_TYPE(OstrelBusApplication, ostrel_bus_application, ADW_TYPE_APPLICATION)

namespace {

gboolean busRegister(GApplication* application, GDBusConnection* connection, const char* path,
                     GError** error) {
    // If the parent fails, `error` is already set and the callback is not called.
    if (!G_APPLICATION_CLASS(ostrel_bus_application_parent_class)
             ->dbus_register(application, connection, path, error)) {
        return FALSE;
    }
    auto* self = OSTREL_BUS_APPLICATION(application);
    // An empty callback counts as success.
    return !self->exports->registered || self->exports->registered(connection, path, error);
}

void busUnregister(GApplication* application, GDBusConnection* connection, const char* path) {
    auto* self = OSTREL_BUS_APPLICATION(application);
    if (self->exports->unregistered) {
        self->exports->unregistered();
    }
    G_APPLICATION_CLASS(ostrel_bus_application_parent_class)->dbus_unregister(application, connection, path);
}

void finalize(GObject* object) {
    // GObject frees the instance without running C++ destructors, so the callbacks live behind a
    // pointer deleted here.
    delete OSTREL_BUS_APPLICATION(object)->exports;
    G_OBJECT_CLASS(ostrel_bus_application_parent_class)->finalize(object);
}

} // namespace

static void ostrel_bus_application_class_init(OstrelBusApplicationClass* type) {
    G_OBJECT_CLASS(type)->finalize = finalize;
    G_APPLICATION_CLASS(type)->dbus_register = busRegister;
    G_APPLICATION_CLASS(type)->dbus_unregister = busUnregister;
}

static void ostrel_bus_application_init(OstrelBusApplication* self) {
    self->exports = new ostrel::BusExports();
}

GtkApplication* ostrel_bus_application_new(const char* id, GApplicationFlags flags,
                                           ostrel::BusExports exports) {
    auto* application = OSTREL_BUS_APPLICATION(
        g_object_new(OSTREL_TYPE_BUS_APPLICATION, "application-id", id, "flags", flags, nullptr));
    *application->exports = std::move(exports);
    return GTK_APPLICATION(application);
}
