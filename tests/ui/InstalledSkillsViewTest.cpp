// The installed list built from its templates over a model with replaced calls: rows show the record and
// its state, the buttons follow the state, and a row stays the same widget while its state arrives.
#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "ViewTest.h"
#include "skills/InstalledSkills.h"
#include "skills/SkillHost.h"
#include "support/TestMainThread.h"
#include "ui/InstalledSkillRow.h"
#include "ui/InstalledSkillsView.h"

namespace ostrel {
namespace {

using namespace std::chrono_literals;
using Verification = InstalledSkill::Verification;

// Holds every verification at a gate, so that a test can look at the rows while they are still
// being checked and then let the results in. The shared future is that gate and the promise opens
// it once, for all the records together.
class InstalledSkillsViewTest : public testing::ViewTest {
protected:
    std::filesystem::path folder(const std::string& name) const { return home / ".agents/skills" / name; }

    // Replaces what the model would ask of the ledger, the disk and the site. There is one record
    // for each verification result used here: intact, changed and gone. The actions left empty
    // have to be filled in by a test that presses their buttons, as the rollback test does.
    InstalledSkills::Calls calls() {
        InstallLedger::Listing listing;
        // The first element alone names std::pair; it fixes the element type, and the two plain
        // braces after it are converted to that type. The first test expects the first of these
        // records in the top row.
        for (const auto& [name, file] :
             {std::pair{"fresh", "3.json"}, {"edited", "2.json"}, {"deleted", "1.json"}})
            listing.entries.push_back({file,
                                       {.resourceId = name,
                                        .displayName = std::string("显示 ") + name,
                                        .name = name,
                                        .commit = std::string(40, 'a'),
                                        .host = "claudeCode",
                                        .folder = folder(name),
                                        .installedAt = "2026-12-21T14:05:09.250Z"}});
        return {
            .list = [listing] { return listing; },
            .verify = [this](const InstallRecord& record) -> Result<Verification> {
                // Blocks the calling thread until the test sets the promise. The model must
                // therefore verify away from the test's own thread, or the line that opens the
                // gate would not be reached.
                released.wait();
                if (record.name == "fresh")
                    return Verification{.state = Verification::State::intact};
                if (record.name == "edited")
                    return Verification{.state = Verification::State::changed, .changed = {"SKILL.md"}};
                return Verification{.state = Verification::State::gone};
            },
            .previousKept = [](const std::filesystem::path&) { return true; },
            .guide = [](const std::string& id, std::stop_token) -> Result<InstallGuide> {
                InstallGuide guide;
                guide.id = id;
                // Differs from the forty 'a's recorded as installed, which is what makes the
                // intact row count as outdated.
                guide.source.commit = std::string(40, 'b');
                return guide;
            },
            .rollback = {},
            .remove = {},
            .forget = {},
            .now = [] { return std::chrono::steady_clock::now(); },
            .finder = {},
        };
    }

    static std::string text(GtkWidget* label) { return gtk_label_get_text(GTK_LABEL(label)); }
    static GtkWidget* part(GtkWidget* row, const char* id) {
        return child(OSTREL_INSTALLED_SKILL_ROW(row), OSTREL_TYPE_INSTALLED_SKILL_ROW, id);
    }

    // The fallback is a path that is not the user's home. Rows then show the full folder instead
    // of the form starting with ~, and the first test chooses its expected text by comparing with
    // this same value.
    std::filesystem::path home = SkillHost::homeFolder().value_or("/nonexistent-home");
    std::promise<void> release;
    // get_future may be called once per promise, so the single future is shared and several
    // verifications can wait on it. It is initialised from release, which must stay declared above
    // it.
    std::shared_future<void> released = release.get_future().share();
    test::TestMainThread mainThread;
};

TEST_F(InstalledSkillsViewTest, RowsKeepTheirPlaceWhileStatesArriveAndButtonsFollowThem) {
    InstalledSkills model(mainThread, calls());
    auto* view = host<OstrelInstalledSkillsView>(ostrel_installed_skills_view_new());
    ostrel_installed_skills_view_bind(view, model);
    model.refresh();
    ASSERT_TRUE(mainThread.drainUntil([&] { return model.rows()->size() == 3; }, 30s));

    // Rows are looked up by install folder rather than by position. This pointer is kept for the
    // whole test, since part of what is checked is that the widget stays the same.
    GtkWidget* fresh = ostrel_installed_skills_view_row(view, folder("fresh"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(gtk_widget_get_prev_sibling(fresh), nullptr) << "newest first";
    EXPECT_EQ(text(part(fresh, "title")), "显示 fresh");
    const std::string where =
        home.string() == "/nonexistent-home" ? folder("fresh").string() : "~/.agents/skills/fresh";
    // The commit is cut to ten characters, and the time loses its seconds but stays in UTC:
    // 14:05:09.250Z becomes 14:05 UTC. The host is shown by its readable name, not by the recorded
    // "claudeCode".
    EXPECT_EQ(text(part(fresh, "detail")),
              "Claude Code · " + where + " · 提交 aaaaaaaaaa · 2026-12-21 14:05 UTC");
    // The gate is still shut, so the row must say it is being checked, and the actions that would
    // change the folder must wait for the result.
    EXPECT_EQ(text(part(fresh, "stateLabel")), "正在核对");
    EXPECT_FALSE(gtk_widget_get_sensitive(part(fresh, "updateButton")));
    EXPECT_FALSE(gtk_widget_get_sensitive(part(fresh, "removeButton")));
    gtk_widget_grab_focus(part(fresh, "revealButton"));
    // Cleared if the row widget goes: a list rebuilt to show one change would lose it.
    GtkWidget* watched = fresh;
    // GObject sets watched to null when the row goes away, so the comparison further down detects
    // a replaced row without touching a freed widget.
    g_object_add_weak_pointer(G_OBJECT(fresh), reinterpret_cast<gpointer*>(&watched));

    // Opens the gate for all three records at once. It stays open, so a verification started later
    // no longer waits.
    release.set_value();
    ASSERT_TRUE(mainThread.drainUntil(
        [&] { return model.rows()->front().state == InstalledSkills::State::intact; }, 30s));
    ASSERT_EQ(watched, fresh) << "the row widget was replaced";
    // Has to be undone while the row is alive and before the local variable goes out of scope;
    // otherwise GObject would later write null into a dead stack slot.
    g_object_remove_weak_pointer(G_OBJECT(fresh), reinterpret_cast<gpointer*>(&watched));
    // The model's state was waited for above, while the widgets are waited for here. The new
    // commit comes from the guide call and not from the verification, so the label for it may
    // arrive separately.
    ASSERT_TRUE(mainThread.drainUntil(
        [&] {
            return text(part(fresh, "stateLabel")) == "完好" &&
                   gtk_widget_get_visible(part(fresh, "outdatedLabel"));
        },
        30s));
    EXPECT_EQ(ostrel_installed_skills_view_row(view, folder("fresh")), fresh)
        << "the same widget, shown again";
    EXPECT_TRUE(gtk_widget_has_focus(part(fresh, "revealButton")));
    for (const char* id : {"revealButton", "updateButton", "rollbackButton", "removeButton"})
        EXPECT_TRUE(gtk_widget_get_sensitive(part(fresh, id))) << id;
    EXPECT_FALSE(gtk_widget_get_sensitive(part(fresh, "changesButton")));
    EXPECT_FALSE(gtk_widget_get_visible(part(fresh, "forgetButton")));

    GtkWidget* edited = ostrel_installed_skills_view_row(view, folder("edited"));
    ASSERT_TRUE(mainThread.drainUntil([&] { return text(part(edited, "stateLabel")) == "已改动"; }, 30s));
    EXPECT_TRUE(gtk_widget_get_sensitive(part(edited, "changesButton")));
    // A folder with local changes refuses the actions that would overwrite or delete them, though
    // its list of changes can be opened.
    for (const char* id : {"updateButton", "rollbackButton", "removeButton"})
        EXPECT_FALSE(gtk_widget_get_sensitive(part(edited, id))) << id;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(part(edited, "changesButton")), true);
    EXPECT_TRUE(gtk_widget_get_visible(part(edited, "changes")));
    EXPECT_EQ(text(part(edited, "changes")), "已修改：SKILL.md");

    // With the folder gone there is nothing to reveal or remove, so forgetting the record takes
    // the place of removal. The outdated label stays hidden even though the guide names a
    // different commit for this record too.
    GtkWidget* deleted = ostrel_installed_skills_view_row(view, folder("deleted"));
    ASSERT_TRUE(
        mainThread.drainUntil([&] { return text(part(deleted, "stateLabel")) == "目录已不存在"; }, 30s));
    EXPECT_FALSE(gtk_widget_get_sensitive(part(deleted, "revealButton")));
    EXPECT_FALSE(gtk_widget_get_visible(part(deleted, "removeButton")));
    EXPECT_TRUE(gtk_widget_get_visible(part(deleted, "forgetButton")));
    EXPECT_TRUE(gtk_widget_get_sensitive(part(deleted, "forgetButton")));
    EXPECT_FALSE(gtk_widget_get_visible(part(deleted, "outdatedLabel")));
}

// What Tab reaches from the first row on: each focused widget's button label, or "row <title>" for a row.
std::vector<std::string> tabOrder(GtkWidget* root, GtkWidget* first, int steps) {
    gtk_widget_grab_focus(first);
    std::vector<std::string> order;
    for (int step = 0; step < steps; ++step) {
        // The focus is noted before Tab moves it, so the first entry is the starting widget itself
        // and ten steps give ten entries.
        GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(root));
        if (focus == nullptr) {
            // A lost focus is recorded instead of ending the walk, so it shows up in its place
            // when the lists are compared.
            order.emplace_back("(nothing)");
        } else if (GTK_IS_BUTTON(focus)) {
            order.emplace_back(gtk_button_get_label(GTK_BUTTON(focus)));
        } else if (OSTREL_IS_INSTALLED_SKILL_ROW(focus)) {
            // Each row gives the same word, so which row it was has to be read from the buttons
            // that follow it.
            order.emplace_back("row");
        } else {
            order.emplace_back(G_OBJECT_TYPE_NAME(focus));
        }
        gtk_widget_child_focus(root, GTK_DIR_TAB_FORWARD);
    }
    return order;
}

TEST_F(InstalledSkillsViewTest, TabReachesEveryButtonARowOffersAndAStateChangeKeepsTheFocusInTheRow) {
    // The gate is opened before the model exists, so verifications run straight through in this
    // test.
    release.set_value();
    auto updateCalls = calls();
    // A second gate, for the rollback: it keeps the work running while the test looks at the
    // focus. The lambda holds its own copy of the shared future.
    std::promise<void> rolledBack;
    std::shared_future<void> rollbackDone = rolledBack.get_future().share();
    updateCalls.rollback = [rollbackDone](const InstallRecord&,
                                          std::stop_token) -> Result<SkillUpdater::Outcome> {
        rollbackDone.wait();
        return fail(Failure::message(SkillUpdater::nothingKept));
    };
    updateCalls.forget = [](const std::string&) -> Result<void> { return {}; };
    InstalledSkills model(mainThread, updateCalls);
    auto* view = host<OstrelInstalledSkillsView>(ostrel_installed_skills_view_new());
    ostrel_installed_skills_view_bind(view, model);
    model.refresh();
    // What a row offers depends on its verification and on the guide's answer, which arrive
    // separately. Reading the Tab order before both are in would list too few buttons.
    ASSERT_TRUE(mainThread.drainUntil(
        [&] {
            return model.rows()->size() == 3 && model.rows()->front().outdated &&
                   std::ranges::none_of(*model.rows(), [](const auto& row) {
                       return row.state == InstalledSkills::State::checking;
                   });
        },
        30s));
    settle();
    GtkWidget* root = GTK_WIDGET(gtk_widget_get_root(GTK_WIDGET(view)));
    GtkWidget* fresh = ostrel_installed_skills_view_row(view, folder("fresh"));
    // Each row, then what it offers; the selectable texts are passed over.
    EXPECT_EQ(tabOrder(root, fresh, 10),
              (std::vector<std::string>{"row", "在文件管理器中显示", "更新", "恢复上一版本", "移除", "row",
                                        "在文件管理器中显示", "查看改动", "row", "忘记记录"}));

    // With five buttons shown the row still fits the skills card (526 wide, less its padding and the list's
    // frame) rather than widening it.
    int narrowest = 0;
    // A for-size of -1 sets no height limit, and the value taken is the minimum width, not the
    // natural one: the least the row can be squeezed to without widening its card.
    gtk_widget_measure(fresh, GTK_ORIENTATION_HORIZONTAL, -1, &narrowest, nullptr, nullptr, nullptr);
    EXPECT_LE(narrowest, 460);

    // The focused button goes insensitive while its work runs: the focus stays on its row, not nowhere.
    GtkWidget* rollback = part(fresh, "rollbackButton");
    gtk_widget_grab_focus(rollback);
    g_signal_emit_by_name(rollback, "clicked");
    // Checked without running the main loop, so the click handler itself must mark the row as
    // busy.
    ASSERT_FALSE(gtk_widget_get_sensitive(rollback));
    EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(root)), fresh);
    // Lets the rollback return its failure. The error appears in the row, and the focus must still
    // be on that row afterwards.
    rolledBack.set_value();
    ASSERT_TRUE(
        mainThread.drainUntil([&] { return gtk_widget_get_visible(part(fresh, "errorLabel")); }, 30s));
    EXPECT_EQ(gtk_root_get_focus(GTK_ROOT(root)), fresh);
}

} // namespace
} // namespace ostrel
