#include "ui/FileManager.h"

#include <string>

#include <gio/gio.h>

namespace ostrel {
namespace {

void openFolder(const char* folder) {
    g_autoptr(GFile) file = g_file_new_for_path(folder);
    g_autofree char* uri = g_file_get_uri(file);
    g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, nullptr, nullptr);
}

void shown(GObject* source, GAsyncResult* result, gpointer data) {
    g_autofree char* folder = static_cast<char*>(data);
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply == nullptr) {
        openFolder(folder);
    }
}

} // namespace

void revealInFileManager(const std::filesystem::path& file) {
    std::string folder = file.parent_path().string();
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) {
        openFolder(folder.c_str());
        return;
    }
    g_autoptr(GFile) target = g_file_new_for_path(file.c_str());
    g_autofree char* uri = g_file_get_uri(target);
    const char* uris[] = {uri, nullptr};
    // The bus starts a file manager that is not running; without one the call fails and the folder opens.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, shown, g_strdup(folder.c_str()));
}

} // namespace ostrel
