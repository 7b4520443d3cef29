// The install folder question with GTK's real dialogs: a missing host folder is offered for creation, and
// the chooser opens in it with the hint above its list.
#include <sys/stat.h>

#include <optional>
#include <string>

#include "ViewTest.h"
#include "support/MainLoop.h"
#include "support/TemporaryFolder.h"
#include "ui/FolderChooser.h"

namespace ostrel::testing {
namespace {

using namespace std::chrono_literals;

// Walks GTK's toplevels for the first visible window of this type. The reference taken from the
// list model is dropped by the autoptr as the function returns, so the result is borrowed: it
// lasts as long as GTK keeps the window, and the caller must not unref it.
GtkWindow* shown(GType type) {
    GListModel* windows = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
        g_autoptr(GtkWindow) window = GTK_WINDOW(g_list_model_get_item(windows, i));
        if (gtk_widget_get_visible(GTK_WIDGET(window)) && G_TYPE_CHECK_INSTANCE_TYPE(window, type)) {
            return window;
        }
    }
    return nullptr;
}

// Searches depth first for a label with exactly this text. A match answers with its own visible
// flag, which says nothing of its ancestors; a hidden match gives false, and the loop in the
// parent call goes on with the next sibling.
bool holdsLabel(GtkWidget* widget, const std::string& text) {
    if (GTK_IS_LABEL(widget) && text == gtk_label_get_text(GTK_LABEL(widget))) {
        return gtk_widget_get_visible(widget);
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child)) {
        if (holdsLabel(child, text)) {
            return true;
        }
    }
    return false;
}

class FolderChooserTest : public ViewTest {
protected:
    test::TemporaryFolder home;
    // The fixture creates neither of these two levels, so accepting the offer has to make the
    // parent as well. The field is built from home and is copied into request below, so the three
    // must stay declared in this order.
    std::filesystem::path folder = home.path() / ".agents/skills";
    SkillFinder::FolderRequest request{
        .title = "安装 pdf-tools",
        .prompt = "确认安装",
        .message = "选中 ~/.agents/skills。如缺少 skills 子目录，可选中其上一级 .agents 文件夹，自动创建 "
                   "skills/pdf-tools。",
        .start = folder,
        .commit = "c",
        .name = "pdf-tools",
        .host = "codex",
    };
    std::optional<std::filesystem::path> chosen;

    // Waits for the dialog and then for its current folder, which GTK sets asynchronously and
    // which reads as null until then. EXPECT is used because ASSERT cannot return from a function
    // with a result; when no dialog comes, the result is null and the caller has to check it.
    GtkFileChooser* chooser() {
        GtkWindow* window = nullptr;
        EXPECT_TRUE(test::iterateUntil(
            [&] { return (window = shown(GTK_TYPE_FILE_CHOOSER_DIALOG)) != nullptr; }, 20s));
        EXPECT_TRUE(test::iterateUntil(
            [&] {
                g_autoptr(GFile) current =
                    window ? gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(window)) : nullptr;
                return current != nullptr;
            },
            20s));
        return window ? GTK_FILE_CHOOSER(window) : nullptr;
    }
};

TEST_F(FolderChooserTest, AMissingHostFolderIsOfferedAndTheChooserOpensInItWithTheHint) {
    FolderChooser::native()->choose(nullptr, request,
                                    [&](const std::filesystem::path& picked) { chosen = picked; });
    AdwMessageDialog* question = nullptr;
    ASSERT_TRUE(test::iterateUntil(
        [&] { return (question = ADW_MESSAGE_DIALOG(shown(ADW_TYPE_MESSAGE_DIALOG))) != nullptr; }, 20s));
    EXPECT_STREQ(adw_message_dialog_get_response_label(question, "create"), "创建文件夹");
    EXPECT_STREQ(adw_message_dialog_get_response_label(question, "other"), "选择其他文件夹");
    adw_message_dialog_response(question, "create");
    gtk_window_destroy(GTK_WINDOW(question)); // as a click on the button closes it

    GtkFileChooser* dialog = chooser();
    ASSERT_NE(dialog, nullptr);
    struct stat status {};
    // Both new levels must be open to their owner alone. The mask strips the file type bits from
    // st_mode, leaving the permission bits to compare with 0700.
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(stat((home.path() / ".agents").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    g_autoptr(GFile) current = gtk_file_chooser_get_current_folder(dialog);
    g_autofree char* path = g_file_get_path(current);
    EXPECT_EQ(std::string(path), folder.string());
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "安装 pdf-tools");
    EXPECT_TRUE(holdsLabel(GTK_WIDGET(dialog), request.message)) << "the hint is in the dialog";

    // Confirming with nothing selected picks the folder the chooser shows.
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(test::iterateUntil([&] { return chosen.has_value(); }, 20s));
    EXPECT_EQ(*chosen, folder);
}

TEST_F(FolderChooserTest, AnExistingHostFolderOpensAtOnce) {
    std::filesystem::create_directories(folder);
    FolderChooser::native()->choose(nullptr, request,
                                    [&](const std::filesystem::path& picked) { chosen = picked; });
    GtkFileChooser* dialog = chooser();
    ASSERT_NE(dialog, nullptr);
    // chooser() has already waited until the dialog has its folder, so at this point the run has
    // gone past the place where the question would stand.
    EXPECT_EQ(shown(ADW_TYPE_MESSAGE_DIALOG), nullptr);
    g_autoptr(GFile) current = gtk_file_chooser_get_current_folder(dialog);
    g_autofree char* path = g_file_get_path(current);
    EXPECT_EQ(std::string(path), folder.string());
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    // Runs the loop until the dialog has gone or five seconds have passed, giving a callback set
    // off by the cancel time to fill chosen before the check below.
    test::iterateUntil([] { return shown(GTK_TYPE_FILE_CHOOSER_DIALOG) == nullptr; }, 5s);
    EXPECT_FALSE(chosen);
}

} // namespace
} // namespace ostrel::testing
