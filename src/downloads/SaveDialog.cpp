#include "downloads/SaveDialog.h"

#include "webkit/GObjectPtr.h"

namespace ostrel {
namespace {

struct Question {
    Transfers::Answer answer;
    GObjectPtr<GtkFileChooserNative> chooser;

    void give(std::optional<std::filesystem::path> path) {
        if (auto pending = std::exchange(answer, nullptr)) {
            pending(std::move(path));
        }
    }
    ~Question() { give(std::nullopt); }
};

} // namespace

void SaveDialog::ask(GtkWindow* parent, const std::string& name, Transfers::Answer answer) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SAVE, "保存", "取消");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    auto* dialog = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_create_folders(dialog, TRUE);
    // Without a configured download folder, the one GNOME makes by default.
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    g_autofree char* fallback = g_build_filename(g_get_home_dir(), "Downloads", nullptr);
    g_autoptr(GFile) folder = g_file_new_for_path(downloads != nullptr ? downloads : fallback);
    gtk_file_chooser_set_current_folder(dialog, folder, nullptr);
    gtk_file_chooser_set_current_name(dialog, name.c_str());
    auto* question = new Question{std::move(answer), GObjectPtr<GtkFileChooserNative>::adopt(chooser)};
    g_signal_connect_data(
        chooser, "response", G_CALLBACK(+[](GtkNativeDialog* native, int response, gpointer data) {
            auto* question = static_cast<Question*>(data);
            std::optional<std::filesystem::path> path;
            if (response == GTK_RESPONSE_ACCEPT) {
                g_autoptr(GFile) file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(native));
                g_autofree char* local = file != nullptr ? g_file_get_path(file) : nullptr;
                if (local != nullptr) {
                    path = std::filesystem::path(local);
                }
            }
            question->give(std::move(path));
            // The chooser owns the question through this handler; dropping it ends both.
            g_signal_handlers_disconnect_by_data(native, data);
        }),
        question, [](gpointer data, GClosure*) { delete static_cast<Question*>(data); }, GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

} // namespace ostrel
