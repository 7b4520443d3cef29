/*
 * Asks where to save a download and passes on a path only if nothing exists there. ask() picks the
 * starting folder and present() shows the chooser with a free name filled in. The answer callback
 * travels in a Question owned by the chooser's response handler, and destroying the Question
 * answers with no path if nothing was answered before. Choosing an existing file opens a second
 * chooser, which takes over the callback.
 */
#include "downloads/SaveDialog.h"

#include <optional>
#include <utility>

#include "webkit/GObjectPtr.h"

namespace ostrel {
namespace {

struct Question {
    Transfers::Answer answer;
    GObjectPtr<GtkFileChooserNative> chooser;

    // The callback is emptied before it is called, so a second give(), such as the destructor's,
    // does nothing.
    void give(std::optional<std::filesystem::path> path) {
        if (auto pending = std::exchange(answer, nullptr)) {
            pending(std::move(path));
        }
    }
    ~Question() { give(std::nullopt); }
};

// Does not follow links, so a dangling link counts as taken. So does a path that cannot be
// examined, for instance for lack of permission: only a definite "not found" is free.
bool taken(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    return status.type() != std::filesystem::file_type::not_found;
}

void present(GtkWindow* parent, const std::filesystem::path& folder, const std::string& name,
             const std::string& title, Transfers::Answer answer) {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, "保存", "取消");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    auto* dialog = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_create_folders(dialog, TRUE);
    g_autoptr(GFile) start = g_file_new_for_path(folder.c_str());
    gtk_file_chooser_set_current_folder(dialog, start, nullptr);
    gtk_file_chooser_set_current_name(dialog, SaveDialog::freeName(folder, name).c_str());
    // The Question holds the reference that keeps the chooser alive, and the chooser's handler
    // holds the Question. This cycle lasts until the handler is disconnected.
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
            if (path && taken(*path)) {
                // The chooser asked whether to replace it, but nothing is replaced: ask again, in place.
                const std::string name = path->filename().string();
                // The callback moves to the new chooser, so the old Question has nothing left to
                // answer when it is destroyed below. Choosing an existing "a.pdf" asks again with
                // "a (2).pdf" filled in.
                present(gtk_native_dialog_get_transient_for(native), path->parent_path(), name,
                        "“" + name + "”已存在，请选择新文件名", std::exchange(question->answer, nullptr));
            } else {
                question->give(std::move(path));
            }
            // The chooser owns the question through this handler; dropping it ends both.
            g_signal_handlers_disconnect_by_data(native, data);
        }),
        question, [](gpointer data, GClosure*) { delete static_cast<Question*>(data); }, GConnectFlags(0));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

} // namespace

std::string SaveDialog::freeName(const std::filesystem::path& folder, const std::string& name) {
    if (!taken(folder / name)) {
        return name;
    }
    std::filesystem::path file(name);
    std::string extension = file.extension().string();
    std::string stem = file.stem().string();
    // For "notes.tar.gz" the stem is "notes.tar" and the extension ".gz"; moving ".tar" across
    // gives "notes (2).tar.gz". A name without an extension, such as "README", becomes "README
    // (2)".
    if (stem.ends_with(".tar")) {
        stem.resize(stem.size() - 4);
        extension = ".tar" + extension;
    }
    // Counts from 2, the plain name being the first. The result is free only at this moment, which
    // is why the response handler checks the chosen path again.
    for (int number = 2;; ++number) {
        std::string candidate = stem + " (" + std::to_string(number) + ")" + extension;
        if (!taken(folder / candidate)) {
            return candidate;
        }
    }
}

void SaveDialog::ask(GtkWindow* parent, const std::string& name, Transfers::Answer answer) {
    // Without a configured download folder, the one GNOME makes by default.
    const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    g_autofree char* fallback = g_build_filename(g_get_home_dir(), "Downloads", nullptr);
    present(parent, downloads != nullptr ? downloads : fallback, name, "保存“" + name + "”",
            std::move(answer));
}

} // namespace ostrel
