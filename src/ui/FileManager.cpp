/*
 * Asks the session bus's file manager to select a file, and opens the file's folder instead when
 * there is no bus or the call fails. One heap-allocated Reveal carries the folder and the callback
 * along this chain: it is released into an asynchronous call and taken back by that call's finish
 * function, so one step owns it at a time.
 */
#include "ui/FileManager.h"

#include <memory>
#include <string>
#include <utility>

#include <gio/gio.h>

namespace ostrel {
namespace {

struct Reveal {
    std::string folder;
    std::function<void()> unanswered;
};

// Owns the Reveal again from its first line, so it is freed whether or not the launch worked.
void launched(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
    g_autoptr(GError) error = nullptr;
    if (!g_app_info_launch_default_for_uri_finish(result, &error) && reveal->unanswered) {
        reveal->unanswered();
    }
}

void openFolder(std::unique_ptr<Reveal> reveal) {
    g_autoptr(GFile) file = g_file_new_for_path(reveal->folder.c_str());
    g_autofree char* uri = g_file_get_uri(file);
    g_app_info_launch_default_for_uri_async(uri, nullptr, nullptr, launched, reveal.release());
}

// A reply ends the chain here: the Reveal is freed and `unanswered` does not run.
void shown(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
    g_autoptr(GError) error = nullptr;
    g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply == nullptr) {
        openFolder(std::move(reveal));
    }
}

} // namespace

void revealInFileManager(const std::filesystem::path& file, std::function<void()> unanswered) {
    auto reveal = std::make_unique<Reveal>(Reveal{file.parent_path().string(), std::move(unanswered)});
    g_autoptr(GDBusConnection) bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) {
        openFolder(std::move(reveal));
        return;
    }
    g_autoptr(GFile) target = g_file_new_for_path(file.c_str());
    g_autofree char* uri = g_file_get_uri(target);
    // `^as` reads the array up to its null entry and copies the strings, so `uri` may be freed
    // while the call is pending.
    const char* uris[] = {uri, nullptr};
    // The bus starts a file manager that is not running; without one the call fails and the folder opens.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                           nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, shown, reveal.release());
}

} // namespace ostrel
