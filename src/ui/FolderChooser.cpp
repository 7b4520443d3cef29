#include "ui/FolderChooser.h"

#include <system_error>
#include <utility>

namespace ostrel {
namespace {

// The recommended folder may not exist yet (a new tool's skills folder): start in its nearest existing
// ancestor, so that the user can pick the parent and let the installer create `skills`.
std::filesystem::path existingAncestor(std::filesystem::path folder) {
    std::error_code error;
    while (!folder.empty() && !std::filesystem::is_directory(folder, error)) {
        if (folder == folder.parent_path()) {
            return {};
        }
        folder = folder.parent_path();
    }
    return folder;
}

class NativeFolderChooser : public FolderChooser {
public:
    void choose(GtkWindow* parent, const SkillFinder::FolderRequest& request, Chosen chosen) override {
        GtkFileChooserNative* native =
            gtk_file_chooser_native_new(request.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                        request.prompt.c_str(), "取消");
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
        if (request.start) {
            std::filesystem::path start = existingAncestor(*request.start);
            if (!start.empty()) {
                g_autoptr(GFile) folder = g_file_new_for_path(start.c_str());
                gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(native), folder, nullptr);
            }
        }
        // The dialog owns the answer until it responds; the response handler then releases both.
        auto* answer = new Chosen(std::move(chosen));
        g_object_set_data_full(G_OBJECT(native), "ostrel-chosen", answer,
                               [](gpointer data) { delete static_cast<Chosen*>(data); });
        g_signal_connect(native, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, int response, gpointer) {
                             auto* chosen =
                                 static_cast<Chosen*>(g_object_get_data(G_OBJECT(dialog), "ostrel-chosen"));
                             if (response == GTK_RESPONSE_ACCEPT) {
                                 g_autoptr(GFile) file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
                                 g_autofree char* path = file != nullptr ? g_file_get_path(file) : nullptr;
                                 if (path != nullptr) {
                                     (*chosen)(path);
                                 }
                             }
                             g_object_unref(dialog);
                         }),
                         nullptr);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
    }
};

} // namespace

std::shared_ptr<FolderChooser> FolderChooser::native() {
    return std::make_shared<NativeFolderChooser>();
}

} // namespace ostrel
