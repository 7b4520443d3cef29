/*
 * Asks the session bus's file manager to select an item, and opens the item's parent folder when
 * there is no bus or the call fails. The bus is reached synchronously, but the answer arrives
 * later in a callback that owns a heap copy of the folder.
 */
#include "ui/FileReveal.h"

#include <string>

#include <gio/gio.h>

namespace ostrel {
namespace {

void openFolder(const std::filesystem::path& folder) {
    g_autoptr(GFile) file = g_file_new_for_path(folder.c_str());
    g_autofree char* uri = g_file_get_uri(file);
    g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, nullptr, nullptr);
}

} // namespace

void revealInFileManager(const std::filesystem::path& item) {
    g_autoptr(GFile) file = g_file_new_for_path(item.c_str());
    g_autofree char* uri = g_file_get_uri(file);
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) {
        openFolder(item.parent_path());
        return;
    }
    const char* uris[] = {uri, nullptr};
    // A copy, because `item` is the caller's reference and may be gone when the reply comes; the
    // callback deletes it on both outcomes.
    auto* fallback = new std::filesystem::path(item.parent_path());
    g_dbus_connection_call(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* folder = static_cast<std::filesystem::path*>(data);
            g_autoptr(GError) error = nullptr;
            g_autoptr(GVariant) reply =
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            // No reply covers a missing service as well as one silent for the 5000 ms allowed.
            if (reply == nullptr) {
                openFolder(*folder);
            }
            delete folder;
        },
        fallback);
}

} // namespace ostrel
