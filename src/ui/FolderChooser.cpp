#include "ui/FolderChooser.h"

#include <sys/stat.h>

#include <adwaita.h>

#include <string>
#include <system_error>
#include <utility>

#include "skills/SkillHost.h"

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

// Creates `folder` and its missing parents for the owner only, as the installer creates folders.
bool makeFolders(const std::filesystem::path& folder) {
    std::filesystem::path made;
    for (const auto& part : folder) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    std::error_code error;
    return std::filesystem::is_directory(folder, error);
}

// "~/.agents/skills" for a folder in the home folder, else the whole path.
std::string spoken(const std::filesystem::path& folder) {
    if (auto home = SkillHost::homeFolder()) {
        auto relative = folder.lexically_relative(*home);
        if (!relative.empty() && *relative.begin() != "..") {
            return "~/" + relative.string();
        }
    }
    return folder.string();
}

// GTK's in-process chooser rather than the portal's: it can carry the hint of which folder to pick.
void openChooser(GtkWindow* parent, const SkillFinder::FolderRequest& request,
                 const std::optional<std::filesystem::path>& start, FolderChooser::Chosen chosen) {
    GtkWidget* dialog = gtk_file_chooser_dialog_new(
        request.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "取消", GTK_RESPONSE_CANCEL,
        request.prompt.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    gtk_file_chooser_set_create_folders(GTK_FILE_CHOOSER(dialog), TRUE);
    GtkWidget* hint = gtk_label_new(request.message.c_str());
    gtk_label_set_wrap(GTK_LABEL(hint), TRUE);
    gtk_label_set_xalign(GTK_LABEL(hint), 0);
    gtk_widget_set_margin_start(hint, 12);
    gtk_widget_set_margin_end(hint, 12);
    gtk_widget_set_margin_top(hint, 10);
    gtk_widget_set_margin_bottom(hint, 4);
    gtk_widget_add_css_class(hint, "ostrel-chooser-hint");
    gtk_box_prepend(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), hint);
    if (start) {
        // Inside the folder itself, a hidden one (~/.agents/skills) is as reachable as any: GTK offers no
        // per-dialog switch for hidden files, only the user's own setting.
        std::filesystem::path folder = existingAncestor(*start);
        if (!folder.empty()) {
            g_autoptr(GFile) file = g_file_new_for_path(folder.c_str());
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), file, nullptr);
        }
    }
    // The dialog owns the answer until it responds; the response handler then releases both.
    auto* answer = new FolderChooser::Chosen(std::move(chosen));
    g_object_set_data_full(G_OBJECT(dialog), "ostrel-chosen", answer,
                           [](gpointer data) { delete static_cast<FolderChooser::Chosen*>(data); });
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, int response, gpointer) {
                         auto* chosen = static_cast<FolderChooser::Chosen*>(
                             g_object_get_data(G_OBJECT(self), "ostrel-chosen"));
                         if (response == GTK_RESPONSE_ACCEPT) {
                             g_autoptr(GFile) file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(self));
                             if (file == nullptr) {
                                 file = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(self));
                             }
                             g_autofree char* path = file != nullptr ? g_file_get_path(file) : nullptr;
                             if (path != nullptr) {
                                 (*chosen)(path);
                             }
                         }
                         gtk_window_destroy(GTK_WINDOW(self));
                     }),
                     nullptr);
    gtk_window_present(GTK_WINDOW(dialog));
}

class NativeFolderChooser : public FolderChooser {
public:
    void choose(GtkWindow* parent, const SkillFinder::FolderRequest& request, Chosen chosen) override {
        std::error_code error;
        if (!request.start || std::filesystem::is_directory(*request.start, error)) {
            openChooser(parent, request, request.start, std::move(chosen));
            return;
        }
        // The host's folder is missing (a tool used for the first time): offer to create it, so that the
        // chooser opens in the folder the hint names.
        const std::string folder = spoken(*request.start);
        AdwMessageDialog* question = ADW_MESSAGE_DIALOG(adw_message_dialog_new(
            parent, ("创建 " + folder + "？").c_str(),
            (folder + " 还不存在。创建后在其中选择并安装；也可以选择其他文件夹。").c_str()));
        adw_message_dialog_add_responses(question, "other", "选择其他文件夹", "create", "创建文件夹",
                                         nullptr);
        adw_message_dialog_set_response_appearance(question, "create", ADW_RESPONSE_SUGGESTED);
        adw_message_dialog_set_default_response(question, "create");
        adw_message_dialog_set_close_response(question, "other");
        struct Pending {
            GtkWindow* parent;
            SkillFinder::FolderRequest request;
            Chosen chosen;
        };
        auto* pending = new Pending{parent, request, std::move(chosen)};
        g_signal_connect_data(
            question, "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer data) {
                auto* pending = static_cast<Pending*>(data);
                if (g_strcmp0(response, "create") == 0) {
                    makeFolders(*pending->request.start);
                }
                openChooser(pending->parent, pending->request, pending->request.start,
                            std::exchange(pending->chosen, nullptr));
            }),
            pending, [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags(0));
        gtk_window_present(GTK_WINDOW(question));
    }
};

} // namespace

std::shared_ptr<FolderChooser> FolderChooser::native() {
    return std::make_shared<NativeFolderChooser>();
}

} // namespace ostrel
