// The installed list in a real window on the demo: a Skill installed while the catalogue named an older
// commit shows "有新版本", is updated to the new commit from its row and brought back by 恢复上一版本, each
// step seen in the row and in the folder's files.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <adwaita.h>
#include <gtest/gtest.h>

#include "Demo.h"
#include "DemoSuite.h"
#include "Program.h"
#include "app/OstrelApp.h"
#include "base/Settings.h"
#include "site/Site.h"
#include "support/MainLoop.h"
#include "support/Subprocess.h"
#include "support/WidgetTree.h"
#include "ui/InstalledSkillsView.h"
#include "ui/WindowPresenter.h"
#include "webkit/WebContext.h"

namespace ostrel {
namespace {

// One Skill goes through install, update and rollback on a demo started for the suite. The test
// moves the catalogue's pin around the install so that the copy on disk is behind, then works the
// Skill's row in a real window. The helpers search the widgets under the row by their text at each
// poll, so a wait sees the row as it is at that moment. File contents are compared with blobs read
// from the demo's git repository, not with copies saved on the way.
constexpr const char* meetingKit = "ostrel-demo/meeting-kit";

std::string contentOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A failed git command is recorded without stopping the test, and whatever it printed is returned.
std::string blob(const std::filesystem::path& repository, const std::string& commit,
                 const std::string& path) {
    std::string output;
    EXPECT_EQ(test::run({"git", "cat-file", "blob", commit + ":" + path}, output, repository), 0);
    return output;
}

bool until(const std::function<bool()>& done) {
    return test::iterateUntil(done, test::limits::engine);
}

// The shown label of `row` whose text is exactly `text`, or that contains it.
GtkWidget* label(GtkWidget* row, const std::string& text, bool whole = true) {
    return test::find(row, [&](GtkWidget* widget) {
        // This reads the label's own visible flag, not that of its parents. A label the row has
        // hidden counts as absent, which the check that "有新版本" is gone after the update depends
        // on.
        if (!GTK_IS_LABEL(widget) || !gtk_widget_get_visible(widget))
            return false;
        const std::string shown = gtk_label_get_text(GTK_LABEL(widget));
        // The commit is looked for as a part, because it may stand inside a longer text; the
        // states are matched whole.
        return whole ? shown == text : shown.find(text) != std::string::npos;
    });
}

// A button that holds a child widget instead of a text has a null label, which g_strcmp0 accepts
// and finds unequal.
GtkWidget* button(GtkWidget* row, const char* text) {
    return test::find(row, [&](GtkWidget* widget) {
        return GTK_IS_BUTTON(widget) && g_strcmp0(gtk_button_get_label(GTK_BUTTON(widget)), text) == 0;
    });
}

// Whether `button` can be pressed now, as a person sees it.
bool pressable(GtkWidget* widget) {
    // Null is allowed so that a lookup can be passed in directly. Drawable means visible and
    // mapped, and sensitivity takes the parents into account.
    return widget != nullptr && gtk_widget_is_drawable(widget) && gtk_widget_is_sensitive(widget);
}

// Gives the first visible message dialog among the process's top-level windows, or null, which
// keeps a polling caller waiting.
AdwMessageDialog* openDialog() {
    GListModel* windows = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(windows); ++i) {
        // The list hands out a reference, dropped at the end of each pass. The pointer returned is
        // therefore borrowed, and good only while the dialog stays open.
        g_autoptr(GObject) window = G_OBJECT(g_list_model_get_item(windows, i));
        if (ADW_IS_MESSAGE_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window)))
            return ADW_MESSAGE_DIALOG(window);
    }
    return nullptr;
}

class InstalledSkillsDemo : public test::DemoSuite {
protected:
    static void SetUpTestSuite() { startDemo("ostrel-installed-demo-XXXXXX"); }
    static void TearDownTestSuite() { stopDemo(); }
};

TEST_F(InstalledSkillsDemo, AnOlderInstallShowsANewVersionIsUpdatedFromItsRowAndRolledBack) {
    if (!gtk_init_check()) {
        GTEST_SKIP() << "no display";
    }
    const auto earlier = demo()->earlierCommit(meetingKit);
    ASSERT_TRUE(earlier) << "the demo's meeting kit has an older commit";
    const auto latest = demo()->pinnedCommit(meetingKit);
    const std::string skillFile = "skills/meeting-minutes/SKILL.md";
    // The lambda hides the function of the same name, so its body has to call ostrel::blob in
    // full.
    const auto blob = [repository = demo()->repositoryFolder(meetingKit)](const std::string& commit,
                                                                          const std::string& path) {
        return ostrel::blob(repository, commit, path);
    };
    // Were the file the same in both commits, the content checks below would pass without an
    // update having happened.
    ASSERT_NE(blob(*earlier, skillFile), blob(latest, skillFile));

    // Installed while the catalogue named the older commit; then the catalogue moved on.
    const auto skills = folder() / "update" / "skills";
    std::filesystem::create_directories(skills);
    demo()->catalog().pin(meetingKit, *earlier);
    const auto installed =
        test::runSkill({"install", "--host", "generic", "--dir", skills.string(), "meeting-minutes"});
    // The pin moves back before the status is checked, so a failed install doesn't leave the
    // catalogue on the older commit.
    demo()->catalog().pin(meetingKit, latest);
    ASSERT_EQ(installed.status, 0) << installed.err;
    const auto skill = skills / "meeting-minutes";
    ASSERT_EQ(contentOf(skill / "SKILL.md"), blob(*earlier, skillFile));

    OstrelApp::Options options = windowOptions("com.vemo.Ostrel.InstalledDemoTests");
    options.unique = false;
    OstrelApp app(Site::online(), std::make_shared<WebContext>(Settings::current()), std::move(options));
    ASSERT_TRUE(app.start());
    auto session = app.openWindow(Site::online().url("/community/discover"));
    ASSERT_TRUE(session);
    ASSERT_TRUE(until([&] { return session->ready(); }));
    auto* presenter = dynamic_cast<WindowPresenter*>(session->window().get());
    ASSERT_NE(presenter, nullptr);
    GtkWidget* window = GTK_WIDGET(presenter->gtkWindow());

    // The menu's 已安装的 Skill… entry.
    ASSERT_TRUE(gtk_widget_activate_action(window, "win.skills-page", "s", "installed"));
    // Both are filled by the last poll of the wait below and used for the rest of the test.
    GtkWidget* view = nullptr;
    GtkWidget* row = nullptr;
    ASSERT_TRUE(until([&] {
        view = test::find(window, [](GtkWidget* w) { return OSTREL_IS_INSTALLED_SKILLS_VIEW(w); });
        row = view ? ostrel_installed_skills_view_row(OSTREL_INSTALLED_SKILLS_VIEW(view), skill) : nullptr;
        return row != nullptr && test::drawn(row);
    }));
    const std::string oldCommit = "提交 " + earlier->substr(0, 10);
    const std::string newCommit = "提交 " + latest.substr(0, 10);
    ASSERT_TRUE(until([&] {
        return label(row, "完好") && label(row, "有新版本") && pressable(button(row, "更新"));
    })) << "the row says its folder is intact and a new version is out";
    EXPECT_NE(label(row, oldCommit, false), nullptr);
    // A button that is absent, hidden or insensitive passes here alike.
    EXPECT_FALSE(pressable(button(row, "恢复上一版本"))) << "nothing is kept before the first update";

    // 更新 shows the new version's check first; the update runs on the answer.
    g_signal_emit_by_name(button(row, "更新"), "clicked");
    AdwMessageDialog* dialog = nullptr;
    // The assignment inside the condition keeps the dialog that ended the wait.
    ASSERT_TRUE(until([&] { return (dialog = openDialog()) != nullptr; }));
    EXPECT_STREQ(adw_message_dialog_get_heading(dialog), "更新 meeting-minutes？");
    EXPECT_NE(std::string(adw_message_dialog_get_body(dialog)).find("将更新到提交 " + latest.substr(0, 10)),
              std::string::npos)
        << adw_message_dialog_get_body(dialog);
    adw_message_dialog_response(dialog, "update");
    // The conditions must hold in the same poll, so a row caught halfway through the update
    // doesn't end the wait.
    ASSERT_TRUE(until([&] {
        return label(row, newCommit, false) && label(row, "完好") && !label(row, "有新版本") &&
               pressable(button(row, "恢复上一版本"));
    })) << "the same row shows the new commit, intact, with the old version kept";
    // The row is updated in place, not replaced; the steps below go on using the same pointer.
    EXPECT_EQ(ostrel_installed_skills_view_row(OSTREL_INSTALLED_SKILLS_VIEW(view), skill), row);
    EXPECT_EQ(contentOf(skill / "SKILL.md"), blob(latest, skillFile));

    // No dialog is answered here: the restore has to run from the click alone.
    g_signal_emit_by_name(button(row, "恢复上一版本"), "clicked");
    // The catalogue still names the latest commit, so a restored older copy is out of date again.
    ASSERT_TRUE(until([&] {
        return label(row, oldCommit, false) && label(row, "完好") && label(row, "有新版本") &&
               pressable(button(row, "更新"));
    })) << "the older commit is back, and the new version is offered again";
    EXPECT_EQ(contentOf(skill / "SKILL.md"), blob(*earlier, skillFile));

    closeWindows(app);
}

} // namespace
} // namespace ostrel
